-- 作廢統計表, May 2024, every store: the voided tickets redeemed in the period, by store, day and number.
select tkno, tkdateu, ustoreid from tk_i where tkdateu >= date '2024-05-01' and tkdateu <= date '2024-05-31' and delmark = 'V' order by ustoreid, tkdateu, tkno;
