-- Report H, May 2024: every redeemed ticket of a batch with its day, redeeming store and price, by type, day and number.
select h.tktype, h.tkdscp, i.tkdateu, i.ustoreid, i.tkno, h.tkprice
  from tk_i i join tk_h h on h.tkbatch = i.tkbatch and i.tktype = h.tktype and i.storeid = h.storeid
 where i.tkdateu >= '2024-05-01' and i.tkdateu <= '2024-05-31'
 order by h.tktype, h.tkdscp, i.tkdateu, i.tkno;
