// Receipts of the demo data: invoice headers in the customers' stores, with
// one or two tenders each that add up to the receipt total.

#include <cmath>
#include <cstdio>

#include "tools/demo/uDemoGeneratorImpl.h"

namespace {

// Tender types of the point-of-sale schema.
constexpr int kTenderCash = 0;
constexpr int kTenderCheck = 1;
constexpr int kTenderCredit = 2;
constexpr int kTenderGift = 10;

constexpr std::string_view kCardTypes[] = {"VISA", "MC", "AMEX", "DISCOVER"};

double Round2(double v) { return std::round(v * 100.0) / 100.0; }

}  // namespace

void TDemoFill::Invoices() {
  TDemoStatement invc(
      FDb,
      "insert into invc_main (invc_sid, sbs_no, store_no, station, workstation, orig_store_no, "
      "orig_station, invc_no, invc_type, status, proc_status, held, cashier_id, cust_sid, "
      "addr_no, created_date, modified_date, post_date, elapsed_time, createdby_id, "
      "modifiedby_id, clerk_id, disc_perc, disc_amt, tax_area_id, invc_tot, tot_qty, "
      "item_count, line_count, tender_type, tender_count, tender_amt, tax_tot, subtotal, "
      "store_code, empl_name, btc_first_name, btc_last_name, btc_cust_id, comments, "
      "controller, orig_controller, drawer_no, till_name, ws_seq_no) values "
      "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?"
      ")");
  TDemoStatement tender(
      FDb,
      "insert into invc_tender (invc_sid, tender_no, tender_type, amt, taken, given, doc_no, "
      "auth, crd_type, crd_exp_month, crd_exp_year, crd_present, cardholder_name, "
      "gft_crd_balance, transaction_id, base_given, base_taken, give_rate, take_rate, "
      "currency_name, balance_remaining) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");

  std::vector<int64_t> nextInvoiceNo(FStores.size(), 0);
  char buf[48];
  std::string cardholder;
  for (int64_t i = 0; i < FPlan.Invoices; ++i) {
    const int64_t sid = kDemoInvcSidBase + i;
    // One sale in ten is to a walk-in customer without a record.
    const bool walkIn = FRandom.Percent(10);
    const int64_t custIndex = FRandom.Range(0, static_cast<int64_t>(FCustomers.size()) - 1);
    const TCustomerRef& cust = FCustomers[static_cast<size_t>(custIndex)];
    const int storeNo = FRandom.Percent(75) ? cust.StoreNo : StoreOfSubsidiary(cust.SbsNo);
    const TStoreRef& store = FStores[static_cast<size_t>(storeNo - 1)];
    const int64_t cashier = EmployeeOfStore(storeNo);
    const int64_t invcNo = ++nextInvoiceNo[static_cast<size_t>(storeNo - 1)];
    const bool isReturn = FRandom.Percent(4);
    const int64_t created = RandomMoment();
    const int64_t posted = created + FRandom.Range(30, 600);
    const auto createdText = DemoDateText(created);
    const auto postedText = DemoDateText(posted);
    const int64_t items = FRandom.Range(1, 6);
    double subtotal = 0;
    for (int64_t k = 0; k < items; ++k) {
      subtotal += FRetailPrices[static_cast<size_t>(FRandom.Range(0, FPlan.Items - 1))];
    }
    const double discPerc = FRandom.Percent(15) ? 10.0 : 0.0;
    const double discAmt = Round2(subtotal * discPerc / 100.0);
    subtotal = Round2(subtotal - discAmt);
    const double tax = Round2(subtotal * kDemoTaxRate);
    double total = Round2(subtotal + tax);
    if (isReturn) total = -total;

    // Tenders: usually one; sometimes a gift card first, then the rest.
    const int tenderCount = !isReturn && FRandom.Percent(12) ? 2 : 1;
    const int64_t pick = FRandom.Range(0, 99);
    const int mainType = pick < 35 ? kTenderCash : (pick < 90 ? kTenderCredit : kTenderCheck);

    invc.Int(sid)
        .Int(store.SbsNo)
        .Int(storeNo)
        .Int(FRandom.Range(1, 3))
        .Int(FRandom.Range(1, 3))
        .Int(storeNo)
        .Int(1)
        .Int(invcNo)
        .Int(isReturn ? 2 : 0)
        .Int(0)
        .Int(0)
        .Int(0)
        .Int(cashier);
    if (walkIn)
      invc.Null().Null();
    else
      invc.Int(kDemoCustSidBase + custIndex).Int(1);
    invc.Text(createdText.View())
        .Text(postedText.View())
        .Text(postedText.View())
        .Text(createdText.View())
        .Int(cashier)
        .Int(cashier)
        .Int(EmployeeOfStore(storeNo))
        .Real(discPerc)
        .Real(discAmt)
        .Int(1)
        .Real(total)
        .Real(static_cast<double>(isReturn ? -items : items))
        .Int(items)
        .Int(items)
        .Int(tenderCount == 2 ? kTenderGift : mainType)
        .Int(tenderCount)
        .Real(total)
        .Real(tax)
        .Real(subtotal)
        .Text(store.Code)
        .Text(FEmployeeNames[static_cast<size_t>(cashier - 1)]);
    if (walkIn)
      invc.Null().Null().Null();
    else
      invc.Text(cust.FirstName).Text(cust.LastName).Int(cust.CustId);
    invc.TextOrNull(isReturn ? "Customer return" : "")
        .Int(store.SbsNo)
        .Int(store.SbsNo)
        .Int(1)
        .Text("Till 1")
        .Int(invcNo)
        .Run();

    double remaining = total;
    for (int t = 1; t <= tenderCount; ++t) {
      int type = mainType;
      double amt = remaining;
      if (tenderCount == 2 && t == 1) {
        type = kTenderGift;
        amt = Round2(std::min(remaining, static_cast<double>(FRandom.Range(1, 10) * 10)));
      }
      remaining = Round2(remaining - amt);
      double taken = amt, given = 0;
      if (type == kTenderCash && amt > 0) {
        // Cash is handed over in whole notes; the change is given back.
        taken = std::ceil(amt / 5.0) * 5.0;
        given = Round2(taken - amt);
      }
      if (isReturn) {
        taken = 0;
        given = -amt;
      }
      tender.Int(sid).Int(t).Int(type).Real(amt).Real(taken).Real(given);
      if (type == kTenderCheck) {
        tender.Text(std::to_string(FRandom.Range(1001, 9999)));
      } else if (type == kTenderCredit) {
        std::snprintf(buf, sizeof buf, "%04d", static_cast<int>(FRandom.Range(0, 9999)));
        tender.Text(buf);
      } else {
        tender.Null();
      }
      if (type == kTenderCredit) {
        std::snprintf(buf, sizeof buf, "%06llX",
                      static_cast<unsigned long long>(FRandom.Range(0, 0xFFFFFF)));
        cardholder = walkIn ? std::string("Card Holder") : cust.FirstName + " " + cust.LastName;
        tender.Text(buf)
            .Text(kCardTypes[FRandom.Range(0, std::size(kCardTypes) - 1)])
            .Int(FRandom.Range(1, 12))
            .Int(FRandom.Range(FOptions.GeneratedOn.Year - 1, FOptions.GeneratedOn.Year + 5))
            .Int(FRandom.Percent(90) ? 1 : 0)
            .Text(cardholder);
      } else {
        tender.Null().Null().Null().Null().Null().Null();
      }
      if (type == kTenderGift)
        tender.Real(static_cast<double>(FRandom.Range(0, 50)));
      else
        tender.Null();
      std::snprintf(buf, sizeof buf, "T%lld-%d", static_cast<long long>(sid), t);
      tender.Text(buf)
          .Real(given)
          .Real(taken)
          .Real(1.0)
          .Real(1.0)
          .Text("US Dollar")
          .Real(remaining)
          .Run();
    }
  }
  Add("invc_main", invc.Rows());
  Add("invc_tender", tender.Rows());
}
