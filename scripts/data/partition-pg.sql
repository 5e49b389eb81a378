-- Turns the headquarters ticket table TK_I (PostgreSQL) into one partitioned
-- by month of its redemption date TKDateU, for a chain whose ticket table has
-- outgrown one index (README, "Headquarters past one server"). Run it once,
-- at a quiet hour, as the table's owner:
--   psql -v ON_ERROR_STOP=1 -d ZHQ -f partition-pg.sql
-- It runs as one transaction: either the table is partitioned or nothing changed.
--
-- What stays: every column with its type and default, the row-number sequence
-- (RNo still comes from it, so the program's read-back of a new row number
-- works as before), every index the table had (the index script's too). What
-- changes: a primary key of a partitioned table must hold the partition key,
-- so RNo is no longer a primary key: it stays unique because only its
-- sequence fills it, and keeps a plain index for lookups.
--
-- Tickets not yet redeemed (TKDateU NULL) and any month without a partition
-- of its own live in the default partition tk_i_default. Each month's
-- partition is added by tk_i_add_month (below), before the month starts:
--   SELECT tk_i_add_month(date_trunc('month', now() + interval '1 month')::date);
-- A month added late moves its rows out of the default partition then.

BEGIN;
LOCK TABLE tk_i IN ACCESS EXCLUSIVE MODE;

-- Adds the partition of the month that `month` falls in (named tk_i_YYYYMM),
-- moving that month's rows from the default partition into it; does nothing
-- when the month has its partition. Returns the partition's name.
CREATE OR REPLACE FUNCTION tk_i_add_month(month date) RETURNS text
LANGUAGE plpgsql AS $$
DECLARE
    first timestamp := date_trunc('month', month);
    next timestamp := date_trunc('month', month) + interval '1 month';
    part text := 'tk_i_' || to_char(month, 'YYYYMM');
BEGIN
    IF to_regclass(part) IS NOT NULL THEN
        RETURN part;
    END IF;
    EXECUTE format('CREATE TABLE %I (LIKE tk_i INCLUDING DEFAULTS INCLUDING CONSTRAINTS)', part);
    -- the default partition may hold the month's rows already: they move, or
    -- the new partition could not be attached
    IF to_regclass('tk_i_default') IS NOT NULL THEN
        EXECUTE format('WITH moved AS (DELETE FROM tk_i_default WHERE tkdateu >= %L AND tkdateu < %L RETURNING *)'
                       ' INSERT INTO %I SELECT * FROM moved', first, next, part);
    END IF;
    EXECUTE format('ALTER TABLE tk_i ATTACH PARTITION %I FOR VALUES FROM (%L) TO (%L)', part, first, next);
    RETURN part;
END $$;

DO $$
DECLARE
    seq text := pg_get_serial_sequence('tk_i', 'rno');
    idx record;
    defs text[] := '{}';
    m date;
    def text;
BEGIN
    IF EXISTS (SELECT 1 FROM pg_partitioned_table WHERE partrelid = 'tk_i'::regclass) THEN
        RAISE NOTICE 'tk_i is partitioned already';
        RETURN;
    END IF;
    -- the table's indexes, made again on the partitioned table under their
    -- names once the old table is gone
    FOR idx IN SELECT pg_get_indexdef(i.indexrelid) AS d FROM pg_index i
               WHERE i.indrelid = 'tk_i'::regclass AND NOT i.indisprimary LOOP
        def := idx.d;
        -- a unique index must hold the partition key on a partitioned table
        IF def LIKE 'CREATE UNIQUE INDEX%' THEN
            RAISE NOTICE 'kept as a plain index: %', def;
            def := regexp_replace(def, '^CREATE UNIQUE INDEX', 'CREATE INDEX');
        END IF;
        defs := defs || def;
    END LOOP;

    ALTER TABLE tk_i RENAME TO tk_i_plain;
    CREATE TABLE tk_i (LIKE tk_i_plain INCLUDING DEFAULTS INCLUDING CONSTRAINTS INCLUDING COMMENTS)
        PARTITION BY RANGE (tkdateu);
    CREATE TABLE tk_i_default PARTITION OF tk_i DEFAULT;
    FOR m IN SELECT DISTINCT date_trunc('month', tkdateu)::date FROM tk_i_plain WHERE tkdateu IS NOT NULL ORDER BY 1 LOOP
        PERFORM tk_i_add_month(m);
    END LOOP;
    PERFORM tk_i_add_month(current_date);
    PERFORM tk_i_add_month((current_date + interval '1 month')::date);
    INSERT INTO tk_i SELECT * FROM tk_i_plain;
    -- the sequence belongs to the new table, or it would go with the old one
    IF seq IS NOT NULL THEN
        EXECUTE format('ALTER SEQUENCE %s OWNED BY tk_i.rno', seq);
    END IF;
    DROP TABLE tk_i_plain;
    CREATE INDEX tk_i_rno ON tk_i (rno);
    FOREACH def IN ARRAY defs LOOP
        EXECUTE def;
    END LOOP;
END $$;
ANALYZE tk_i;
COMMIT;
