-- Indexes the QS412 reports rely on, for the headquarters ticket database
-- (PostgreSQL). The tables belong to the product family's other programs:
-- this script only adds indexes, never changes a table, and may run again
-- at any time (psql -v ON_ERROR_STOP=1 -d ZHQ -f indexes-pg.sql).
-- One statement per line; the program runs the same lines when it creates
-- the demo and test databases. Keep the lines in step with indexes-sqlite.sql.

-- codes, stores and the activity log
CREATE INDEX IF NOT EXISTS ix_xxcode_type ON xxCODE (CodeType, Code);
CREATE INDEX IF NOT EXISTS ix_store_zone ON Store (ZoneNo, ListNo);
CREATE INDEX IF NOT EXISTS ix_xxaplog_action ON xxAPLOG (ActionID, FileDate);
-- The ticket record queries look a ticket number up at the end of the log
-- message (LIKE '%A00001'), which no B-tree serves; a trigram index does.
-- pg_trgm ships with PostgreSQL and is a trusted extension: the one line of
-- this script that is not an index.
CREATE EXTENSION IF NOT EXISTS pg_trgm;
CREATE INDEX IF NOT EXISTS ix_xxaplog_logmsg_trgm ON xxAPLOG USING gin (LogMsg gin_trgm_ops);

-- issue batches
CREATE INDEX IF NOT EXISTS ix_tk_h_batch ON TK_H (TKBatch, TKType, StoreID);
CREATE INDEX IF NOT EXISTS ix_tk_h_issue ON TK_H (StoreID, TKDateS, TKBatch);
CREATE INDEX IF NOT EXISTS ix_tk_h_dates ON TK_H (TKDateS);

-- tickets
CREATE INDEX IF NOT EXISTS ix_tk_i_tkno ON TK_I (TKNo, TKType);
CREATE INDEX IF NOT EXISTS ix_tk_i_dateu ON TK_I (TKDateU, TKType);
-- The period lists and the redemption analyses read one period's redemptions
-- (the redemption date) and only these columns: from the index alone, the
-- pages they read grow with the period's redemptions, not with the table.
CREATE INDEX IF NOT EXISTS ix_tk_i_dateu_cover ON TK_I (TKDateU) INCLUDE (TKType, TKBatch, StoreID, TKNo, UStoreID, CheckNo, TKDateS, TKRemark, TKPrice, DelMark);
CREATE INDEX IF NOT EXISTS ix_tk_i_dates ON TK_I (TKDateS, TKType);
CREATE INDEX IF NOT EXISTS ix_tk_i_batch ON TK_I (TKBatch, TKType, StoreID);
CREATE INDEX IF NOT EXISTS ix_tk_i_store ON TK_I (StoreID, TKDateS, TKRemark);
CREATE INDEX IF NOT EXISTS ix_tk_i_ustore ON TK_I (UStoreID, TKDateU, CheckNo);
-- The redemption analyses ask per ticket type, selling store and sale month,
-- then narrow on the redemption date and the redeeming store: one range of
-- this index each. The stores of a type and month come from the second.
CREATE INDEX IF NOT EXISTS ix_tk_i_type_store ON TK_I (TKType, StoreID, TKDateS, TKDateU, UStoreID);
CREATE INDEX IF NOT EXISTS ix_tk_i_type_dates ON TK_I (TKType, TKDateS, StoreID);
-- The twelve-month reports read a range of sale months (K, M, N, the sales
-- half of P) with only these columns: from the index alone, as the period
-- lists read the redemptions from ix_tk_i_dateu_cover.
CREATE INDEX IF NOT EXISTS ix_tk_i_dates_cover ON TK_I (TKDateS) INCLUDE (TKType, StoreID, TKPrice, TKDateU, UStoreID);
-- The void statistics read a period's voided tickets, a few among its
-- redemptions: an index of the voids alone answers them without the table.
CREATE INDEX IF NOT EXISTS ix_tk_i_void ON TK_I (TKDateU, UStoreID, TKNo) WHERE DelMark = 'V';
