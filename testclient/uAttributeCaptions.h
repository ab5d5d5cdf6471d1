#pragma once
// Static description of the resource pages of the test client: for each resource the
// captions of its attribute check boxes, its sample filter lines and the filter labels of
// its Delete page. The captions are attribute names of the server's resources; the client
// keeps its own copy and never links the server's tables.

#include <span>
#include <string_view>

namespace vorandtest {

// One attribute check box. Some: the box belongs to the page's "Some" set (and starts
// checked).
struct TAttributeCaption {
  std::string_view Caption;
  bool Some;
};

// One resource page, as it appears on every method page.
struct TResourcePageInfo {
  std::string_view Caption;                         // tab caption; lower case = URL name
  std::span<const TAttributeCaption> ReadBoxes;     // GET page boxes
  std::span<const TAttributeCaption> WriteBoxes;    // POST and PUT page boxes (with edits)
  std::span<const std::string_view> ReadFilters;    // sample filter lines of the GET page
  std::span<const std::string_view> PostFilters;    // sample filter lines of the POST page
  std::span<const std::string_view> PutFilters;     // sample filter lines of the PUT page
  std::span<const std::string_view> LegacyFilters;  // GET samples for a legacy back end
  std::span<const std::string_view> DeleteLabels;   // label captions of the Delete page
  bool HasPaging;                                   // GET page has start and limit edits
};

// The fourteen resource pages in tab order: Customer, Inventory, Quantities, Prices,
// Invoice, InvoiceItem, Tender, Slip, SlipItem, SO, SOItem, SODeposit, PO, POItem.
// Constant data; safe from any thread.
std::span<const TResourcePageInfo> ResourcePages();

// Resource pages the server has no resource class for; hidden once the server is known.
inline constexpr std::string_view kUnservedPages[] = {"Slip", "SlipItem", "PO", "POItem"};

// X-Powered-By value of the older back end whose sample filters differ.
inline constexpr std::string_view kLegacyPoweredBy = "Retail Pro 8";

}  // namespace vorandtest
