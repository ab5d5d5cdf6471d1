// The item catalogue of the demo data: vendors, departments, scales, styles,
// items with their per-subsidiary records, quantities per store, prices per
// price level and season, and the item supplement values.

#include <cmath>
#include <cstdio>

#include "tools/demo/uDemoGeneratorImpl.h"

namespace {

constexpr std::string_view kVendors[][2] = {
    {"ACM", "Acme Apparel Co."},    {"BLU", "Blue River Textiles"}, {"CRS", "Crestline Shoes"},
    {"DNM", "Denim Works Ltd."},    {"EVR", "Evergreen Goods"},     {"FLD", "Fieldstone Leather"},
    {"GRY", "Greyhound Knitwear"},  {"HRB", "Harbor Supply"},       {"IVY", "Ivy Lane Designs"},
    {"JNP", "Juniper Accessories"},
};

// Scale 1: apparel sizes, 2: shoe sizes, 3: one size.
constexpr std::string_view kApparelSizes[] = {"S", "M", "L", "XL"};
constexpr std::string_view kShoeSizes[] = {"7", "8", "9", "10", "11"};
constexpr std::string_view kOneSize[] = {"OS"};

std::span<const std::string_view> SizesOf(int scale) {
  if (scale == 1) return kApparelSizes;
  if (scale == 2) return kShoeSizes;
  return kOneSize;
}

// Colours per scale: the first kColorsPerScale of the colour list.
constexpr int kColorsPerScale = 6;

// A UPC-A code: eleven digits and their check digit.
int64_t UpcOf(int64_t eleven) {
  int64_t digits = eleven;
  int odd = 0, even = 0;
  for (int pos = 0; pos < 11; ++pos) {
    const int d = static_cast<int>(digits % 10);
    digits /= 10;
    // Positions counted from the right: the rightmost of the eleven is "odd".
    if (pos % 2 == 0)
      odd += d;
    else
      even += d;
  }
  const int check = (10 - (odd * 3 + even) % 10) % 10;
  return eleven * 10 + check;
}

double Round2(double v) { return std::round(v * 100.0) / 100.0; }

}  // namespace

void TDemoFill::Inventory() {
  TDemoStatement vendor(FDb, "insert into vendor values (?,?)");
  for (const auto& v : kVendors) vendor.Text(v[0]).Text(v[1]).Run();
  Add("vendor", vendor.Rows());

  TDemoStatement dcs(FDb, "insert into dcs values (?,?,?,?,?)");
  for (const auto& d : DemoDcsList()) {
    const std::string longName =
        std::string(d.Dept) + " / " + std::string(d.Class) + " / " + std::string(d.SubClass);
    dcs.Text(d.Code).Text(d.Dept).Text(d.Class).Text(d.SubClass).Text(longName).Run();
  }
  Add("dcs", dcs.Rows());

  TDemoStatement scale(FDb, "insert into scale values (?,?,?)");
  TDemoStatement attr(FDb, "insert into scale_attr values (?,?,?)");
  TDemoStatement size(FDb, "insert into scale_size values (?,?,?)");
  constexpr std::string_view kScaleNames[] = {"Apparel S-XL", "Shoes 7-11", "One Size"};
  for (int s = 1; s <= 3; ++s) {
    for (int sbsNo = 1; sbsNo <= FPlan.Subsidiaries; ++sbsNo) {
      scale.Int(sbsNo).Int(s).Text(kScaleNames[s - 1]).Run();
    }
    for (int c = 0; c < kColorsPerScale; ++c) attr.Int(s).Text(DemoColors()[c]).Int(c + 1).Run();
    const auto sizes = SizesOf(s);
    for (size_t z = 0; z < sizes.size(); ++z) size.Int(s).Text(sizes[z]).Int(z + 1).Run();
  }
  Add("scale", scale.Rows());
  Add("scale_attr", attr.Rows());
  Add("scale_size", size.Rows());

  TDemoStatement taxCode(FDb, "insert into tax_code values (?,?,?)");
  for (int sbsNo = 1; sbsNo <= FPlan.Subsidiaries; ++sbsNo) {
    taxCode.Int(sbsNo).Int(0).Text("Taxable").Run();
    taxCode.Int(sbsNo).Int(1).Text("Non-taxable").Run();
    taxCode.Int(sbsNo).Int(2).Text("Clothing exemption").Run();
  }
  Add("tax_code", taxCode.Rows());

  Items();
}

void TDemoFill::Items() {
  TDemoStatement style(FDb, "insert into invn_style values (?,?,?)");
  TDemoStatement item(FDb, "insert into Inventory values (?,?,?,?)");
  TDemoStatement isbs(
      FDb,
      "insert into invn_sbs (item_sid, sbs_no, alu, dcs_code, vend_code, vend_lead_time, "
      "description1, description2, description3, attr, siz, scale_no, style_sid, cost, "
      "prod_cost, vend_list_cost, trade_disc_perc, max_disc_perc1, max_disc_perc2, active, "
      "tax_code, qty_per_case, fst_price, currency_id, fst_rcvd_date, lst_rcvd_date, "
      "lst_sold_date, created_date, modified_date, item_no, lst_rcvd_cost, min_ord_qty, "
      "markdown_price, local_upc, udf2_value, text1) values "
      "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  TDemoStatement qty(
      FDb,
      "insert into invn_sbs_qty (item_sid, sbs_no, store_no, qty, min_qty, max_qty, sold_qty, "
      "rcvd_qty, onorder_qty, transfer_in_qty, transfer_out_qty, asn_in_transit_qty, "
      "pend_vou_in, pend_vou_rcvd_qty, po_ord_qty, po_rcvd_qty, to_in_ord_qty, to_in_sent_qty, "
      "to_out_ord_qty, to_out_sent_qty, so_ord_qty, so_sent_qty) values "
      "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  TDemoStatement price(
      FDb,
      "insert into invn_sbs_price (item_sid, sbs_no, price_lvl, season_id, qty_req, price, "
      "pricewt, tax_perc, tax_code, price_lvl_name) values (?,?,?,?,?,?,?,?,?,?)");
  TDemoStatement suppl(
      FDb,
      "insert into invn_sbs_suppl_udf (item_sid, sbs_no, udf3_value_id, udf3_value, "
      "udf4_value_id, udf4_value, udf5_value_id, udf5_value, udf6_value_id, udf6_value, "
      "aux3_value_id, aux3_value) values (?,?,?,?,?,?,?,?,?,?,?,?)");
  constexpr std::string_view kLevelNames[] = {"Retail", "Sale", "Employee"};
  constexpr double kLevelFactors[] = {1.0, 0.8, 0.7};
  constexpr std::string_view kFits[] = {"Regular", "Slim", "Relaxed"};
  constexpr std::string_view kCare[] = {"Machine wash", "Hand wash", "Dry clean"};
  constexpr std::string_view kOrigins[] = {"USA", "Portugal", "Vietnam", "Mexico", "India"};
  constexpr std::string_view kGender[] = {"Women", "Men", "Unisex"};
  const auto dcsList = DemoDcsList();

  // Items come in styles: every colour and size of a style's scale, so
  // that the scale joins find their attribute and size rows.
  int64_t itemIndex = 0;
  int64_t styleIndex = 0;
  FRetailPrices.reserve(static_cast<size_t>(FPlan.Items));
  std::string alu, desc1, desc2;
  while (itemIndex < FPlan.Items) {
    const TDemoDcs& d = dcsList[static_cast<size_t>(styleIndex) % dcsList.size()];
    const auto& v = kVendors[FRandom.Range(0, std::size(kVendors) - 1)];
    const auto material = FRandom.Pick(DemoMaterials());
    const int64_t styleSid = kDemoStyleSidBase + styleIndex;
    char styleCode[32];
    std::snprintf(styleCode, sizeof styleCode, "%.3s-%05lld", d.Code.data(),
                  static_cast<long long>(styleIndex + 1));
    desc1 = std::string(material) + " " + std::string(d.ItemNoun);
    style.Int(styleSid).Text(styleCode).Text(desc1).Run();

    const double cost = FRandom.Money(d.MinCost, d.MaxCost);
    const double retail = Round2(std::ceil(cost * (2.0 + FRandom.Range(0, 6) / 10.0)) - 0.01);
    const int64_t created = FFirstDay + FRandom.Range(0, DemoDays()) * 86400;
    const auto sizes = SizesOf(d.Scale);
    // Not every colour of a scale is carried: two or three per style.
    const int colors = static_cast<int>(FRandom.Range(2, 3));
    const int colorBase = static_cast<int>(FRandom.Range(0, kColorsPerScale - colors));
    for (int c = 0; c < colors && itemIndex < FPlan.Items; ++c) {
      const auto color = DemoColors()[colorBase + c];
      for (size_t z = 0; z < sizes.size() && itemIndex < FPlan.Items; ++z, ++itemIndex) {
        const int64_t sid = kDemoItemSidBase + itemIndex;
        const int64_t upc = UpcOf(40000000000LL + itemIndex);
        const auto createdText = DemoDateText(created);
        item.Int(sid).Int(upc).Int(0).Text(createdText.View()).Run();
        FRetailPrices.push_back(retail);

        alu.assign(styleCode).append("-").append(color.substr(0, 3)).append("-").append(sizes[z]);
        desc2.assign(color);
        for (size_t k = 1; k < desc2.size(); ++k)
          desc2[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(desc2[k])));
        const int64_t received = DaysLater(created, 7, 60);
        const int64_t lastReceived = DaysLater(received, 0, 700);
        const int64_t lastSold = DaysLater(lastReceived, 1, 200);
        const int64_t modified = DaysLater(lastReceived, 0, 30);
        const bool clothing = d.Scale != 3;
        const bool markedDown = FRandom.Percent(15);
        for (int sbsNo = 1; sbsNo <= FPlan.Subsidiaries; ++sbsNo) {
          // The outlet division sells a little cheaper.
          const double sbsRetail = sbsNo == 1 ? retail : Round2(retail * 0.9);
          isbs.Int(sid)
              .Int(sbsNo)
              .Text(alu)
              .Text(d.Code)
              .Text(v[0])
              .Int(FRandom.Range(7, 45))
              .Text(desc1)
              .Text(desc2)
              .Text(d.SubClass)
              .Text(color)
              .Text(sizes[z])
              .Int(d.Scale)
              .Int(styleSid)
              .Real(cost)
              .Real(cost)
              .Real(Round2(cost * 1.1))
              .Real(10.0)
              .Real(30.0)
              .Real(50.0)
              .Int(FRandom.Percent(97) ? 1 : 0)
              .Int(clothing ? 2 : 0)
              .Int(d.Scale == 2 ? 6 : 12)
              .Real(sbsRetail)
              .Int(1)
              .Text(DemoDateText(received).View())
              .Text(DemoDateText(lastReceived).View())
              .Text(DemoDateText(lastSold).View())
              .Text(createdText.View())
              .Text(DemoDateText(modified).View())
              .Int(itemIndex + 1)
              .Real(cost)
              .Int(d.Scale == 2 ? 6 : 12);
          if (markedDown)
            isbs.Real(Round2(sbsRetail * 0.7));
          else
            isbs.Null();
          isbs.Int(upc)
              .Text(material)
              .TextOrNull(FRandom.Percent(10) ? "Online exclusive" : "")
              .Run();

          // Quantities in every store of the subsidiary.
          const int firstStore = (sbsNo - 1) * FPlan.StoresPerSubsidiary + 1;
          for (int st = firstStore; st < firstStore + FPlan.StoresPerSubsidiary; ++st) {
            const int64_t minQ = FRandom.Range(1, 4);
            const int64_t onOrder = FRandom.Percent(20) ? FRandom.Range(6, 24) : 0;
            const int64_t transferIn = FRandom.Percent(5) ? FRandom.Range(1, 6) : 0;
            qty.Int(sid)
                .Int(sbsNo)
                .Int(st)
                .Real(static_cast<double>(FRandom.Range(0, 40)))
                .Real(static_cast<double>(minQ))
                .Real(static_cast<double>(minQ * 6))
                .Real(static_cast<double>(FRandom.Range(0, 120)))
                .Real(static_cast<double>(FRandom.Range(12, 160)))
                .Real(static_cast<double>(onOrder))
                .Real(static_cast<double>(transferIn))
                .Real(static_cast<double>(FRandom.Percent(5) ? FRandom.Range(1, 6) : 0))
                .Real(static_cast<double>(FRandom.Percent(5) ? FRandom.Range(1, 12) : 0))
                .Real(static_cast<double>(FRandom.Percent(3) ? FRandom.Range(1, 6) : 0))
                .Real(0.0)
                .Real(static_cast<double>(onOrder))
                .Real(0.0)
                .Real(static_cast<double>(transferIn))
                .Real(0.0)
                .Real(0.0)
                .Real(0.0)
                .Real(0.0)
                .Real(0.0)
                .Run();
          }

          // Prices per level in the all-year season; a summer or holiday
          // price for a part of the catalogue.
          const double taxPerc = clothing ? 0.0 : kDemoTaxRate * 100.0;
          for (int lvl = 1; lvl <= kDemoPriceLevels; ++lvl) {
            const double p = Round2(sbsRetail * kLevelFactors[lvl - 1]);
            price.Int(sid)
                .Int(sbsNo)
                .Int(lvl)
                .Int(1)
                .Real(0.0)
                .Real(p)
                .Real(Round2(p * (1.0 + taxPerc / 100.0)))
                .Real(taxPerc)
                .Int(clothing ? 2 : 0)
                .Text(kLevelNames[lvl - 1])
                .Run();
          }
          if (styleIndex % 3 == 0) {
            const double p = Round2(sbsRetail * 0.85);
            price.Int(sid)
                .Int(sbsNo)
                .Int(1)
                .Int(d.Scale == 1 ? 2 : 3)
                .Real(0.0)
                .Real(p)
                .Real(Round2(p * (1.0 + taxPerc / 100.0)))
                .Real(taxPerc)
                .Int(clothing ? 2 : 0)
                .Text(kLevelNames[0])
                .Run();
          }

          suppl.Int(sid).Int(sbsNo).Int(1).Text(material);
          const int64_t fit = FRandom.Range(0, 2), care = FRandom.Range(0, 2);
          const int64_t origin = FRandom.Range(0, 4), gender = FRandom.Range(0, 2);
          suppl.Int(fit + 1)
              .Text(kFits[fit])
              .Int(care + 1)
              .Text(kCare[care])
              .Int(origin + 1)
              .Text(kOrigins[origin])
              .Int(gender + 1)
              .Text(kGender[gender])
              .Run();
        }
      }
    }
    ++styleIndex;
  }
  Add("invn_style", style.Rows());
  Add("Inventory", item.Rows());
  Add("invn_sbs", isbs.Rows());
  Add("invn_sbs_qty", qty.Rows());
  Add("invn_sbs_price", price.Rows());
  Add("invn_sbs_suppl_udf", suppl.Rows());
}
