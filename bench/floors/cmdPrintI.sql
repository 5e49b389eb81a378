-- Report I, months 2023/07-2024/06: per redemption month, type and redeeming store, the tickets and their amount.
select to_char(tkdateu, 'YYYY/MM'), tktype, ustoreid, count(*), sum(tkprice) from tk_i where tkdateu >= date '2023-07-01' and tkdateu < date '2024-07-01' group by 1, 2, 3 order by 1, 2, 3;
