-- Report C, May 2024, all stores: per selling store, batch, type and redemption
-- day, the batch's figures with the count and the numbers of its redeemed
-- tickets; then the redeemed tickets of no issue batch.
select h.storeid, h.tkbatch, h.tktype, i.tkdateu, h.tkcust, h.tkprice, h.tkamt, h.tkcount,
       count(*) as redeemed, string_agg(i.tkno, ',' order by i.tkno) as numbers
  from tk_i i join tk_h h on i.tkbatch = h.tkbatch and i.tktype = h.tktype and i.storeid = h.storeid
 where i.tkdateu >= '2024-05-01' and i.tkdateu <= '2024-05-31' and h.tkcount <> 0
 group by 1, 2, 3, 4, 5, 6, 7, 8 order by 1, 2, 3, 4;
select i.tktype, i.tkbatch, i.tkdateu, i.tkno, i.tkprice, i.storeid, i.ustoreid, c.dscp
  from tk_i i left join tk_h h on i.storeid = h.storeid and i.tkdates = h.tkdates and i.tkbatch = h.tkbatch
  left join xxcode c on c.code = i.tktype and c.codetype = 'TKType1'
 where i.tkdateu >= '2024-05-01' and i.tkdateu <= '2024-05-31' and h.storeid is null order by i.tkno;
