-- Report P, months 2023/07-2024/06, every store: per month and type (the TKType1 codes), the tickets redeemed and
-- their amount, then the tickets sold and their amount.
select 'U', to_char(tkdateu, 'YYYY/MM'), tktype, count(*), sum(tkprice) from tk_i where tkdateu >= date '2023-07-01' and tkdateu < date '2024-07-01' and tktype in (select code from xxcode where codetype = 'TKType1') group by 2, 3
union all
select 'S', to_char(tkdates, 'YYYY/MM'), tktype, count(*), sum(tkprice) from tk_i where tkdates >= date '2023-07-01' and tkdates < date '2024-07-01' and tktype in (select code from xxcode where codetype = 'TKType1') group by 2, 3;
