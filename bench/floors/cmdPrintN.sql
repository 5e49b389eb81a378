-- Report N, months 2023/07-2024/06, every store: per sale month and type (the TKType1 codes), the tickets and their amount.
select to_char(tkdates, 'YYYY/MM'), tktype, count(*), sum(tkprice) from tk_i where tkdates >= date '2023-07-01' and tkdates < date '2024-07-01' and tktype in (select code from xxcode where codetype = 'TKType1') group by 1, 2 order by 1, 2;
