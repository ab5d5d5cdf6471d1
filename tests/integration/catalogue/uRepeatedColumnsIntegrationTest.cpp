// Reads whose select list holds one column name twice, through the real
// server, the Oracle backend (pooled sessions) and the OCI double, paged:
// for each of the six resources every pair of readable attributes whose
// columns share a name, and every readable attribute named twice in cols.
// Oracle refuses the paging wrapper over such a list (ORA-00918) unless the
// repeated column goes by an alias of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "db/uDbSqlScan.h"
#include "integration/uIntegrationKit.h"
#include "server/catalogue/uVorandCustomerRESTBO.h"
#include "server/catalogue/uVorandInventoryPricesRESTBO.h"
#include "server/catalogue/uVorandInventoryQuantitiesRESTBO.h"
#include "server/catalogue/uVorandInventoryRESTBO.h"
#include "server/catalogue/uVorandInvoiceRESTBO.h"
#include "server/catalogue/uVorandInvoiceTendersRESTBO.h"
#include "support/uOciDoubleServer.h"

namespace {

struct TResourceTable {
  const char* Resource;
  const vorand::catalogue::TCatalogueTable& Table;
  std::span<const TAttributeRow> Rows() const { return Table.Attributes(); }
};

const TResourceTable kResources[] = {
    {"customer", kCustomerTable}, {"inventory", kInventoryTable}, {"quantities", kQuantityTable},
    {"prices", kPriceTable},      {"invoice", kInvoiceTable},     {"tender", kTenderTable},
};

// A row a read selects: a column and a read item of some kind.
bool Readable(const TAttributeRow& row) {
  if (row.Column.empty()) return false;
  return !row.ReadAs.empty() || row.Readable || row.Item == TAttributeItem::PendingVoucher ||
         row.Item == TAttributeItem::CommittedIn || row.Item == TAttributeItem::CommittedOut;
}

struct TCase {
  std::string Resource;
  std::vector<std::string> Names;
  std::string Label() const {
    std::string label = Resource + ":";
    for (const auto& name : Names) label += " [" + name + "]";
    return label;
  }
};

std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  for (const TResourceTable& table : kResources) {
    std::vector<const TAttributeRow*> readable;
    for (const TAttributeRow& row : table.Rows()) {
      if (Readable(row)) readable.push_back(&row);
    }
    for (std::size_t i = 0; i < readable.size(); ++i) {
      cases.push_back(
          {table.Resource, {std::string(readable[i]->Name), std::string(readable[i]->Name)}});
      for (std::size_t j = i + 1; j < readable.size(); ++j) {
        if (SqlEqualsNoCase(readable[i]->Column, readable[j]->Column)) {
          cases.push_back(
              {table.Resource, {std::string(readable[i]->Name), std::string(readable[j]->Name)}});
        }
      }
    }
  }
  return cases;
}

using TCsvRow = std::vector<std::string>;

// The lines of a CSV answer, each split into its quoted fields.
std::vector<TCsvRow> CsvTable(const std::string& body) {
  std::vector<TCsvRow> rows;
  TCsvRow row;
  std::string field;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (quoted) {
      if (c == '"' && i + 1 < body.size() && body[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\n') {
      if (any || !field.empty()) row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
      any = false;
    } else if (c != '\r') {
      field += c;
    }
  }
  return rows;
}

std::string Path(const TCase& c, const std::string& paging) {
  std::string cols;
  for (const auto& name : c.Names) cols += (cols.empty() ? "" : ",") + name;
  return "/v1/rest/" + c.Resource + "?cols=" + UrlEncoded(cols) + paging;
}

// The column under name (the first one so named) of a table, header dropped.
std::vector<std::string> Column(const std::vector<TCsvRow>& table, const std::string& name) {
  std::vector<std::string> values;
  if (table.empty()) return values;
  const auto at = std::find(table[0].begin(), table[0].end(), name);
  if (at == table[0].end()) return values;
  const auto index = static_cast<std::size_t>(at - table[0].begin());
  for (std::size_t r = 1; r < table.size(); ++r) values.push_back(table[r].at(index));
  std::sort(values.begin(), values.end());
  return values;
}

}  // namespace

TEST(RepeatedColumns, EveryResourceReadsAColumnNameTwiceThroughTheOciDoublePaged) {
  TOciDoubleServer demo(DemoServerOptions());
  ASSERT_TRUE(demo.Prepare()) << demo.Error();
  ASSERT_TRUE(demo.Server().Start()) << demo.Server().Error();
  auto client = demo.Server().NewClient();
  const std::string token = Login(*client, kDemoUser, DemoPassword(demo.Server()));
  ASSERT_FALSE(token.empty()) << demo.Server().Output();
  const httplib::Headers headers{{"vor-auth-token", token}, {"Accept", "text/csv"}};
  auto read = [&](const std::string& path) {
    const auto answer = Send(*client, "GET", path, headers);
    EXPECT_TRUE(answer) << path;
    if (!answer) return std::make_pair(0, std::vector<TCsvRow>{});
    EXPECT_EQ(answer->status, 200) << path;
    return std::make_pair(answer->status, CsvTable(answer->body));
  };

  const std::vector<TCase> cases = Cases();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label());
    // Rows 2 to 4 through the paging wrapper, against the same statement
    // unwrapped (where Oracle allows a name twice).
    const auto [pagedStatus, paged] = read(Path(c, "&start=2&limit=3"));
    const auto [wholeStatus, whole] = read(Path(c, ""));
    if (pagedStatus != 200 || wholeStatus != 200) continue;
    ASSERT_FALSE(paged.empty());
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(paged[0], whole[0]);  // the header: the output names
    std::vector<TCsvRow> expected;
    for (std::size_t r = 2; r <= 4 && r < whole.size(); ++r) expected.push_back(whole[r]);
    EXPECT_EQ(std::vector<TCsvRow>(paged.begin() + 1, paged.end()), expected);
    if (c.Names[0] == c.Names[1]) {
      // One attribute twice: the same value under both names.
      for (const TCsvRow& row : paged) {
        if (row.size() == 2) {
          EXPECT_EQ(row[0], row[1]);
        }
      }
    } else {
      // Each attribute's values are those it has when read alone.
      for (const std::string& name : c.Names) {
        const auto [aloneStatus, alone] = read(Path({c.Resource, {name}}, ""));
        EXPECT_EQ(Column(whole, name), Column(alone, name)) << name;
      }
    }
  }
  // The pairs that share a column name on the customer include these.
  for (const auto& pair : {std::vector<std::string>{"Cust Class", "Cust Class Id"},
                           {"Tax Area", "Tax Area 2"},
                           {"Created By", "Modified By"}}) {
    EXPECT_NE(
        std::find_if(cases.begin(), cases.end(),
                     [&](const TCase& c) { return c.Resource == "customer" && c.Names == pair; }),
        cases.end())
        << pair[0] << ", " << pair[1];
  }
}
