#pragma once
// The business-object type names, indexed by the type number 0..50. The
// catalogue's rows name the business object of each served type, and agree
// with this list (checked when the catalogue is compiled).

#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 51> kBOTypeNames = {
    "Generic",
    "AdjustmentMemo",
    "AdjustmentMemoItem",
    "ASNVoucher",
    "Alloc",
    "Customer",
    "Department",
    "Item",
    "Invoice",
    "Memo",
    "POHist",
    "POTerms",
    "Slip",
    "SOHist",
    "SOTerms",
    "PhysicalInventory",
    "TOItemAllocation",
    "Vendor",
    "Allocation",
    "Tender",
    "SOItemBO",
    "TOItemAllocation",
    "VoucherItem",
    "POSDocItem",
    "SalesOrder",
    "POSDocument",
    "Voucher",
    "InventoryItem",
    "TransferOrder",
    "TransferOrderItem",
    "PurchaseOrder",
    "POItem",
    "InvoiceItem",
    "LocalCustomer",
    "AdjustmentMemoComment",
    "UDF",
    "CustomerUDF",
    "InventoryReference",
    "CustomerAddressList",
    "VoucherComments",
    "SOInstruction",
    "SlipComments",
    "SODeposit",
    "DiscountReason",
    "Subsidiary",
    "Employee",
    "Till",
    "PriceLevel",
    "StoreLookup",
    "InvoiceCoupon",
    "Markdown",
};
static_assert(kBOTypeNames.size() == 51, "business-object types 0..50");

// The business-object type name of a type number 0..50 ("Customer" for 5);
// "Undefined" for any other number.
std::string_view BOTypeName(int boType);
