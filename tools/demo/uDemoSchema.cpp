/*
 * Builds the schema of a SQLite demo database from fixed lists of name and statement pairs, which
 * it also hands out as read-only spans. The Create functions walk those same lists in order and
 * pass each pair to Exec, which runs the SQL and turns a failure into an EKwException carrying the
 * object's name. Tables go before views, and indexes form a separate step so that rows can be
 * loaded in between. No transaction is opened here: the first failure stops the run, and what was
 * created before it stays unless the caller rolls back.
 */
#include "tools/demo/uDemoSchema.h"

#include <sqlite3.h>

#include <array>
#include <string>

#include "common/uKwExcept.h"
#include "db/sqlite/uSqliteUpperIndexes.h"
#include "db/uDbError.h"

namespace {

// Lookups. Codes that the resource statements join on without a subsidiary
// (dcs, vendor, price level, region, ...) are keys of their own here, so a
// join never multiplies rows.
constexpr std::array kTables = {
    TDemoSchemaObject{"subsidiary", R"(create table subsidiary (
  sbs_no integer primary key,
  sbs_name text not null,
  style_def integer,
  item_sid_src integer,
  master integer not null default 0))"},
    TDemoSchemaObject{"country", R"(create table country (
  country_id integer primary key,
  country_code text not null,
  country_name text not null))"},
    // Store numbers are unique over all subsidiaries: the customer read joins
    // the store on its number alone.
    TDemoSchemaObject{"store", R"(create table store (
  store_no integer primary key,
  sbs_no integer not null references subsidiary(sbs_no),
  store_code text not null,
  store_name text not null))"},
    TDemoSchemaObject{"cust_company", R"(create table cust_company (
  company_id integer primary key,
  company_name text not null))"},
    TDemoSchemaObject{"employee", R"(create table employee (
  empl_id integer primary key,
  empl_name text not null,
  first_name text,
  last_name text,
  sbs_no integer references subsidiary(sbs_no),
  base_store_no integer references store(store_no),
  active integer not null default 1,
  hire_date text))"},
    // The database users that are employees: the login's employee check.
    TDemoSchemaObject{"cms_user", R"(create table cms_user (
  user_id integer primary key,
  user_name text not null,
  empl_id integer not null references employee(empl_id)))"},
    TDemoSchemaObject{"tax_area", R"(create table tax_area (
  tax_area_id integer primary key,
  tax_area_name text not null))"},
    TDemoSchemaObject{"region", R"(create table region (
  region_id integer primary key,
  region_name text not null))"},
    TDemoSchemaObject{"rgn_sector", R"(create table rgn_sector (
  sector_id integer primary key,
  region_id integer references region(region_id),
  sector_name text not null))"},
    TDemoSchemaObject{"cust_class", R"(create table cust_class (
  cust_class text primary key,
  description text))"},
    TDemoSchemaObject{"price_level", R"(create table price_level (
  price_lvl integer primary key,
  price_lvl_name text not null))"},
    TDemoSchemaObject{"customer", R"(create table customer (
  cust_sid integer primary key,
  sbs_no integer not null,
  cust_id integer,
  cust_class text,
  store_no integer,
  station integer,
  active integer default 1,
  first_name text,
  last_name text,
  email_addr text,
  accept_checks integer default 1,
  credit_used real default 0,
  credit_limit real default 0,
  company_id integer,
  max_disc_perc real default 0,
  created_date text,
  createdby_id integer,
  modifiedby_id integer,
  modified_date text,
  notes text,
  tax_area2_id integer,
  region_id integer,
  sector_id integer,
  info1 text,
  info2 text,
  tax_area_id integer,
  full_name_search text,
  begin_date text,
  end_date text,
  mark1 text,
  mark2 text,
  ar_flag integer default 0,
  udf1_date text,
  udf2_date text,
  allow_email integer default 0,
  allow_post integer default 0,
  allow_phone integer default 0,
  household_code text,
  cust_type integer default 0,
  orig_controller integer,
  controller integer,
  check_limit real,
  primary_clerk text,
  sec_lvl text,
  disc_perc_upper_limit text,
  shipping_priority integer,
  status integer default 0,
  archived integer default 0,
  term_type text,
  price_lvl integer))"},
    // A new address row names only the columns of its payload: its number
    // defaults to 1, the customer's first address.
    TDemoSchemaObject{"cust_address", R"(create table cust_address (
  cust_sid integer not null,
  addr_no integer not null default 1,
  addr_type_id integer,
  address1 text,
  address2 text,
  address3 text,
  address4 text,
  address5 text,
  address6 text,
  zip text,
  phone1 text,
  phone2 text,
  country_id integer,
  primary key (cust_sid, addr_no)) without rowid)"},
    // User-defined fields; udf_type 1 are the customer fields of a subsidiary.
    TDemoSchemaObject{"udf", R"(create table udf (
  udf_id integer primary key,
  sbs_no integer not null,
  udf_type integer not null,
  udf_no integer not null,
  udf_name text not null))"},
    TDemoSchemaObject{"cust_suppl", R"(create table cust_suppl (
  cust_sid integer not null,
  udf_id integer not null,
  udf_val_id integer,
  udf_value text,
  primary key (cust_sid, udf_id)) without rowid)"},
    TDemoSchemaObject{"currency", R"(create table currency (
  currency_id integer primary key,
  currency_name text not null,
  alpha_code text))"},
    TDemoSchemaObject{"season", R"(create table season (
  season_id integer primary key,
  season_name text not null))"},
    TDemoSchemaObject{"dcs", R"(create table dcs (
  dcs_code text primary key,
  d_name text,
  c_name text,
  s_name text,
  d_long_name text))"},
    TDemoSchemaObject{"vendor", R"(create table vendor (
  vend_code text primary key,
  vend_name text not null))"},
    TDemoSchemaObject{"scale", R"(create table scale (
  sbs_no integer not null,
  scale_no integer not null,
  scale_name text not null,
  primary key (sbs_no, scale_no)))"},
    TDemoSchemaObject{"scale_attr", R"(create table scale_attr (
  scale_id integer not null,
  attr text not null,
  ord integer not null,
  primary key (scale_id, attr)))"},
    TDemoSchemaObject{"scale_size", R"(create table scale_size (
  scale_id integer not null,
  siz text not null,
  ord integer not null,
  primary key (scale_id, siz)))"},
    TDemoSchemaObject{"tax_code", R"(create table tax_code (
  sbs_no integer not null,
  tax_code integer not null,
  tax_name text not null,
  primary key (sbs_no, tax_code)))"},
    TDemoSchemaObject{"invn_style", R"(create table invn_style (
  style_sid integer primary key,
  style_code text not null,
  description text))"},
    TDemoSchemaObject{"Inventory", R"(create table Inventory (
  item_sid integer primary key,
  upc integer,
  use_qty_decimals integer default 0,
  created_date text))"},
    // The item's record per subsidiary. The image and the first two auxiliary
    // columns are known to the inventory read without a filter alias.
    TDemoSchemaObject{"invn_sbs", R"(create table invn_sbs (
  item_sid integer not null references Inventory(item_sid),
  sbs_no integer not null,
  alu text,
  dcs_code text,
  vend_code text,
  vend_lead_time integer,
  description1 text,
  description2 text,
  description3 text,
  description4 text,
  attr text,
  siz text,
  regional integer default 0,
  scale_no integer,
  style_sid integer,
  cost real,
  prod_cost real,
  fc_cost real,
  vend_list_cost real,
  trade_disc_perc real,
  max_disc_perc1 real,
  max_disc_perc2 real,
  active integer default 1,
  tax_code integer,
  unorderable integer default 0,
  discont_date text,
  qty_per_case integer,
  fst_price real,
  spif real,
  currency_id integer,
  fst_rcvd_date text,
  lst_rcvd_date text,
  lst_sold_date text,
  marked_date text,
  created_date text,
  modified_date text,
  comm_code integer,
  sched_no integer,
  lst_rcvd_cost real,
  kit_type integer default 0,
  min_ord_qty integer,
  print_tag integer default 1,
  cms integer default 0,
  item_no integer,
  ext_flag integer default 0,
  flag integer default 0,
  eci_flag integer default 0,
  tag_id integer,
  markdown_price real,
  item_state integer default 0,
  sellable_date text,
  range_id integer,
  keyitem_group_id integer,
  item_note text,
  catalog_id text,
  ship_weight1 real,
  ship_weight2 real,
  oversized_item integer default 0,
  ship_method text,
  local_upc integer,
  udf1_date text,
  udf2_value text,
  text1 text, text2 text, text3 text, text4 text, text5 text,
  text6 text, text7 text, text8 text, text9 text, text10 text,
  aux1_value text, aux2_value text, aux1_value_id integer, aux2_value_id integer,
  image text, image2 text, image3 text, image4 text, image5 text,
  image6 text, image7 text, image8 text, image9 text, image10 text,
  primary key (item_sid, sbs_no)) without rowid)"},
    // Quantities per item, subsidiary and store.
    TDemoSchemaObject{"invn_sbs_qty", R"(create table invn_sbs_qty (
  item_sid integer not null,
  sbs_no integer not null,
  store_no integer not null,
  qty real default 0,
  min_qty real,
  max_qty real,
  sold_qty real default 0,
  rcvd_qty real default 0,
  onorder_qty real default 0,
  transfer_in_qty real default 0,
  transfer_out_qty real default 0,
  asn_in_transit_qty real,
  pend_vou_in real,
  pend_vou_rcvd_in real,
  pend_vou_rcvd_qty real,
  po_ord_qty real,
  po_rcvd_qty real,
  to_in_ord_qty real,
  to_in_sent_qty real,
  to_out_ord_qty real,
  to_out_sent_qty real,
  so_ord_qty real,
  so_sent_qty real,
  minmax_begin_date text,
  minmax_end_date text,
  new_min_qty real,
  new_max_qty real,
  primary key (item_sid, sbs_no, store_no)) without rowid)"},
    // Prices per item, subsidiary, price level, season and quantity step. The
    // tax and secured columns are known to the prices read without an alias.
    TDemoSchemaObject{"invn_sbs_price", R"(create table invn_sbs_price (
  item_sid integer not null,
  sbs_no integer not null,
  price_lvl integer not null,
  season_id integer not null,
  qty_req real not null default 0,
  price real not null,
  pricewt real,
  tax_perc real,
  tax_code integer,
  secured integer default 0,
  price_lvl_name text,
  primary key (item_sid, sbs_no, price_lvl, season_id, qty_req)) without rowid)"},
    // The item supplement values, one row per item and subsidiary (read
    // through the view invn_sbs_suppl_udf_v).
    TDemoSchemaObject{"invn_sbs_suppl_udf", R"(create table invn_sbs_suppl_udf (
  item_sid integer not null,
  sbs_no integer not null,
  udf3_value_id integer, udf3_value text,
  udf4_value_id integer, udf4_value text,
  udf5_value_id integer, udf5_value text,
  udf6_value_id integer, udf6_value text,
  aux3_value_id integer, aux3_value text,
  aux4_value_id integer, aux4_value text,
  aux5_value_id integer, aux5_value text,
  aux6_value_id integer, aux6_value text,
  aux7_value_id integer, aux7_value text,
  aux8_value_id integer, aux8_value text,
  primary key (item_sid, sbs_no)) without rowid)"},
    // Receipt headers, read through the view Invoice. invc_main holds the
    // columns the invoice read returns and the generator fills; invc_more the
    // many further columns that invoice filters may name, one row per invoice
    // where any of them has a value (none in the demo). Kept apart because
    // SQLite stores every column of a row: two hundred empty columns per
    // receipt would double the size of the table and the cost of reading it.
    TDemoSchemaObject{"invc_main", R"(create table invc_main (
  invc_sid integer primary key,
  sbs_no integer not null,
  store_no integer not null,
  station integer,
  workstation integer,
  orig_store_no integer,
  orig_station integer,
  invc_no integer not null,
  invc_type integer not null default 0,
  hisec_type integer default 0,
  status integer default 0,
  proc_status integer default 0,
  held integer default 0,
  cashier_id integer,
  cust_sid integer,
  addr_no integer,
  shipto_cust_sid integer,
  shipto_addr_no integer,
  created_date text,
  modified_date text,
  post_date text,
  elapsed_time text,
  cms_post_date text,
  createdby_id integer,
  modifiedby_id integer,
  clerk_id integer,
  disc_perc real,
  disc_amt real,
  tax_area_id integer,
  invc_tot real,
  tot_qty real,
  item_count integer,
  line_count integer,
  tender_type integer,
  tender_count integer,
  tender_amt real,
  tax_tot real,
  subtotal real,
  store_code text,
  empl_name text,
  btc_first_name text,
  btc_last_name text,
  btc_cust_id integer,
  comments text,
  controller integer,
  orig_controller integer,
  drawer_no integer,
  till_name text,
  ws_seq_no integer))"},
    TDemoSchemaObject{"invc_more", R"(create table invc_more (
  more_invc_sid integer primary key references invc_main(invc_sid),
  so_no text, so_sid integer, cust_po_no text, tax_reb_perc real, tax_reb_amt real,
  st_customer_lookup text, tracking_no text, use_vat integer, vat_options integer,
  ref_invc_sid integer, audited integer, cust_fld text, over_tax_perc real,
  ship_perc real, rounding_offset real, over_tax_perc2 real,
  clerk_id2 integer, clerk_id3 integer, clerk_id4 integer, clerk_id5 integer,
  activity_perc real, activity_perc2 real, activity_perc3 real, activity_perc4 real,
  activity_perc5 real, associate text, associate2 text, associate3 text, associate4 text,
  associate5 text, detax integer, tax_area2_id integer, al_post_date text,
  al_extract_date text, disc_perc_spread real, fiscal_doc_id text, sobloc_id integer,
  subloc_code text, doc_reason_id integer, disc_reason_id integer, trans_disc_amt real,
  genuine_rcpt integer, comment1no integer, comment2no integer, iscancelled integer,
  isreversed integer, isreversal integer, bt_custome_lookup text, btc_phone1 text,
  stc_phone1 text, tot_invc_prc real, tax_perc real, tot_invc_tax_amt real, fee_amt real,
  fee_name text, shipping_perc real, shpamtnt real, shpamtwt real, comment2 text,
  tax_area_name text, so_type integer, store_statn text, store_statn_wks_date text,
  qty_modifier integer, issent_gl integer, issent_ar1 integer, issent_ar2 integer,
  issent_pr integer, isrecorded integer, isbridge_exported integer, issc_updated integer,
  isconsolidated integer, orig_store_statn text, fee_type integer, suppl_count integer,
  use_icm integer, tot_cost real, tot_orig_price real, tot_orig_tax_amt real,
  tot_orig_prc real, tot_orig_pwt real, tot_invc_price real, tot_invc_pwt real,
  tot_inv_tax_amt2 real, tot_inv_tax_tot real, tot_spif real, tot_comm_amt real,
  tot_comm_ext_spif real, ext_comm_per real, tot_disc_amtnt real, tot_disc_amtwt real,
  ext_disc_per real, ins_invc_sid integer, tot_mrg_amtnt real, tot_mrg_amtwt real,
  tot_invc_price_wgd real, tot_invc_prc_wgd real, tot_invc_pwt_wgd real,
  tot_mrg_amtwgdnt real, tot_mrg_amtwgdwt real, ext_mrg_pernt real, ext_mrg_perwt real,
  tot_tax_amtwgd real, ext_tax_per real, busconsum integer, feeamtwt real, feetaxamt real,
  shptaxamt real, invc_totrnd real, mn_no integer, fc1_totrnd real, chrg_due_date text,
  btc_title text, stc_title text, stc_first_name text,
  stc_last_name text, addr_name text, udf_val_id integer, udf_id integer, udf_value text,
  canapplypromo integer, canreversepromo integer, feetaxperc real, override_word text,
  tax_perc2 real, calc_tax_area2_id integer, stc_cust_id integer, bt_do_checks integer,
  backordermsg text, fee_tax_incl integer, fee_amt_db real, use_tax_on_shipping_perc integer,
  shp_tax_prc real, ship_tax_incl integer, shipping_amt_dt real, btc_company text,
  stc_company text, btc_info1 text, btc_info2 text, stc_info1 text, stc_info2 text,
  btc_phone2 text, stc_phone2 text, last_item_image text, disb_reason_id integer,
  disbur_reason_name text, image text, returned_qty real, item_image1 text,
  item_image2 text, item_image3 text, item_image4 text, item_image5 text,
  item_image6 text, item_image7 text, item_image8 text, item_image9 text,
  item_image10 text, style_image text, tender_taken real, tender_given real,
  local_modified_date text, modified_date_time_zone text, fc1_decs integer,
  fc1_rnd integer, doc_reason_code text, local_disc_reason_name text))"},
    TDemoSchemaObject{"invc_tender", R"(create table invc_tender (
  invc_sid integer not null references invc_main(invc_sid),
  tender_no integer not null,
  tender_type integer not null,
  amt real not null,
  taken real,
  given real,
  doc_no text,
  auth text,
  crd_type text,
  crd_exp_month integer,
  crd_exp_year integer,
  crd_present integer,
  cardholder_name text,
  charge_net_days integer,
  charge_disc_days integer,
  charge_disc_perc real,
  gft_crd_balance real,
  transaction_id text,
  avs_code text,
  signature_map text,
  eftdata0 text, eftdata1 text, eftdata2 text, eftdata3 text, eftdata4 text,
  eftdata5 text, eftdata6 text, eftdata7 text, eftdata8 text, eftdata9 text,
  base_given real,
  base_taken real,
  give_rate real,
  take_rate real,
  currency_name text,
  balance_remaining real,
  primary key (invc_sid, tender_no)) without rowid)"},
};
// The array takes its length from its initializers, so adding or dropping a table stops the build
// until this count is changed too. List order is creation order, and each table that others
// reference stands before them, as subsidiary does before store and employee. A single "integer
// primary key" column is SQLite's rowid itself and needs no further index. The "without rowid"
// tables store their rows in key order: all addresses of one customer lie together under
// (cust_sid, addr_no), while a search by a later key column alone, such as store_no in
// invn_sbs_qty, cannot use that order.
static_assert(kTables.size() == 32);

// The key of invc_more is called more_invc_sid so that invc_sid names a single column of Invoice
// although the view takes all columns of both tables; a name added to both would clash there. The
// left join keeps receipts that have no invc_more row and shows their further columns as null.
// Because more_invc_sid is a primary key, at most one row matches and no receipt appears twice,
// which is also the condition for SQLite to leave the join out. The supplement view lists its
// columns, so a new column of its table must be added here to be readable through it.
constexpr std::array kViews = {
    TDemoSchemaObject{"invn_sbs_suppl_udf_v", R"(create view invn_sbs_suppl_udf_v as
select item_sid, sbs_no,
  udf3_value_id, udf3_value, udf4_value_id, udf4_value,
  udf5_value_id, udf5_value, udf6_value_id, udf6_value,
  aux3_value_id, aux3_value, aux4_value_id, aux4_value,
  aux5_value_id, aux5_value, aux6_value_id, aux6_value,
  aux7_value_id, aux7_value, aux8_value_id, aux8_value
from invn_sbs_suppl_udf)"},
    // SQLite drops the left join when a statement names no invc_more column.
    TDemoSchemaObject{"Invoice", R"(create view Invoice as
select m.*, x.* from invc_main m left join invc_more x on x.more_invc_sid = m.invc_sid)"},
};
// Like the count after the tables, this makes a change to the list a deliberate one. Both views
// read tables from kTables, so renaming a table or a listed column there means editing the view
// text as well.
static_assert(kViews.size() == 2);

// Secondary indexes: the filter and join columns of the resource reads. The
// upper(...) indexes serve the case-insensitive customer filters.
constexpr std::array kIndexes = {
    TDemoSchemaObject{"customer_sbs",
                      "create index if not exists customer_sbs on customer(sbs_no)"},
    TDemoSchemaObject{"customer_cust_id",
                      "create index if not exists customer_cust_id on customer(cust_id)"},
    TDemoSchemaObject{
        "customer_last_name_u",
        "create index if not exists customer_last_name_u on customer(upper(last_name))"},
    TDemoSchemaObject{
        "customer_first_name_u",
        "create index if not exists customer_first_name_u on customer(upper(first_name))"},
    TDemoSchemaObject{"customer_email_u",
                      "create index if not exists customer_email_u on customer(upper(email_addr))"},
    TDemoSchemaObject{
        "customer_full_name_u",
        "create index if not exists customer_full_name_u on customer(upper(full_name_search))"},
    TDemoSchemaObject{"customer_created",
                      "create index if not exists customer_created on customer(created_date)"},
    TDemoSchemaObject{"customer_modified",
                      "create index if not exists customer_modified on customer(modified_date)"},
    TDemoSchemaObject{
        "cms_user_name_u",
        "create unique index if not exists cms_user_name_u on cms_user(upper(user_name))"},
    TDemoSchemaObject{"cms_user_empl",
                      "create index if not exists cms_user_empl on cms_user(empl_id)"},
    TDemoSchemaObject{"inventory_upc",
                      "create index if not exists inventory_upc on Inventory(upc)"},
    TDemoSchemaObject{"invn_sbs_alu", "create index if not exists invn_sbs_alu on invn_sbs(alu)"},
    TDemoSchemaObject{"invn_sbs_desc1",
                      "create index if not exists invn_sbs_desc1 on invn_sbs(description1)"},
    TDemoSchemaObject{"invn_sbs_dcs",
                      "create index if not exists invn_sbs_dcs on invn_sbs(dcs_code)"},
    TDemoSchemaObject{"invn_sbs_vend",
                      "create index if not exists invn_sbs_vend on invn_sbs(vend_code)"},
    TDemoSchemaObject{"invn_sbs_style",
                      "create index if not exists invn_sbs_style on invn_sbs(style_sid)"},
    TDemoSchemaObject{"invn_sbs_qty_store",
                      "create index if not exists invn_sbs_qty_store on invn_sbs_qty(store_no)"},
    TDemoSchemaObject{"invoice_store",
                      "create index if not exists invoice_store on invc_main(sbs_no, store_no)"},
    TDemoSchemaObject{"invoice_no", "create index if not exists invoice_no on invc_main(invc_no)"},
    TDemoSchemaObject{"invoice_cust",
                      "create index if not exists invoice_cust on invc_main(cust_sid)"},
    TDemoSchemaObject{"invoice_created",
                      "create index if not exists invoice_created on invc_main(created_date)"},
    TDemoSchemaObject{"invoice_post",
                      "create index if not exists invoice_post on invc_main(post_date)"},
};
// An index on upper(last_name) helps a filter that uses the same expression, not one on the bare
// column. cms_user_name_u is also a rule on the data: "anna" and "ANNA" cannot both be user names,
// and if the loaded rows hold such a pair, creating the index fails. The invoice indexes are on
// invc_main because SQLite cannot index a view. invoice_store serves a filter on sbs_no, or on
// sbs_no with store_no, but gives no range for store_no alone. "if not exists" compares names
// only, so a changed definition under an old name does not replace the index already in a file.
static_assert(kIndexes.size() == 22);

// Runs the SQL of one schema object and throws EKwException if SQLite refuses it. The name is used
// for the message alone and is not checked against the statement, so the two parts of a list entry
// have to be kept in step by hand. Running the table "dcs" a second time, for instance, reports
// "Cannot create dcs: " followed by SQLite's own text. Nothing is undone here; statements that ran
// earlier keep their effect.
void Exec(sqlite3* db, std::string_view name, std::string_view sql) {
  char* err = nullptr;
  // sqlite3_exec reads up to a terminating zero, which a string_view does not promise, so the text
  // is copied into a std::string that outlives the call.
  const std::string text(sql);
  // No row callback is passed because these statements return no rows. On failure SQLite may store
  // a message in err that it has allocated itself and that then belongs to this function.
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    // err can still be null after a failure, for example when there was no memory for the text,
    // and adding a null pointer to a string is undefined; the connection's last error message is
    // used then. The concatenation copies the characters, so message does not depend on err
    // afterwards.
    std::string message =
        "Cannot create " + std::string(name) + ": " + (err ? err : sqlite3_errmsg(db));
    // This has to come after the message is built and before the throw, which leaves the function.
    // The memory came from SQLite's allocator, so it goes back through sqlite3_free, which accepts
    // null.
    sqlite3_free(err);
    throw EKwException(message);
  }
}

}  // namespace

// The three spans refer to constexpr arrays with static storage, so they stay valid for the whole
// run and callers neither copy nor free them. They show the same entries, in the same order, that
// the Create functions run, so a caller that walks them sees what will be created.
std::span<const TDemoSchemaObject> DemoTables() { return kTables; }
std::span<const TDemoSchemaObject> DemoViews() { return kViews; }
std::span<const TDemoSchemaObject> DemoIndexes() { return kIndexes; }

// Meant for a database that has none of these objects: the statements have no "if not exists", so
// a repeated call already throws at subsidiary, the first entry. When a later statement fails, the
// rest are skipped. Without a transaction around the call SQLite commits each statement by itself,
// so the tables made so far would remain and block the next attempt; inside one, a rollback
// removes them, since SQLite's create statements are transactional.
void CreateDemoTables(sqlite3* db) {
  for (const auto& t : kTables) Exec(db, t.Name, t.Sql);
  // The views come last because they select from tables of the first loop. A failure here leaves
  // all tables in place, again until the caller rolls back.
  for (const auto& v : kViews) Exec(db, v.Name, v.Sql);
}

// Works on empty and on filled tables alike; on filled ones each create statement reads the
// existing rows and builds its index in one go. The refresh and the creation are two steps because
// the first deals with indexes already in the file and the second adds those that are absent.
// Unlike CreateDemoTables it can be called again on the same database.
void CreateDemoIndexes(sqlite3* db) {
  // The upper() indexes are built by the backend's upper(), which the file
  // then records; ones that exist already are rebuilt by it first.
  try {
    // The order matters. The loop below skips an index that exists, so it would never correct
    // entries made by a different upper(). New indexes also need the right function in place:
    // SQLite's standard upper() changes ASCII letters only and would file "josé" as "JOSé", where
    // a Unicode one gives "JOSÉ", and a search for the latter would miss the row.
    RefreshUpperIndexes(db);
  } catch (const EDatabaseError& e) {
    // Turned into EKwException because that is what the header promises, and Exec throws the same
    // type. The prefix tells this step from a failed create statement, and the original message is
    // kept behind it. An exception of another type passes through unchanged.
    throw EKwException("Cannot rebuild the upper() indexes: " + e.Message());
  }
  // An index that is already there costs next to nothing here, as its statement does nothing. Not
  // all failures concern the SQL itself: the unique index on user names depends on the rows, so
  // this loop can throw on loaded data although it succeeds on empty tables. Indexes created
  // before the failure stay, subject to the caller's transaction.
  for (const auto& i : kIndexes) Exec(db, i.Name, i.Sql);
}

// Suits a database whose rows come later or are few. A bulk load calls the two steps itself and
// puts its inserts between them. Since the first step throws when a table exists, this function
// cannot be used to add missing indexes to an existing database; CreateDemoIndexes alone does
// that. If the second step fails, the tables and views of the first are still there.
void CreateDemoSchema(sqlite3* db) {
  CreateDemoTables(db);
  CreateDemoIndexes(db);
}
