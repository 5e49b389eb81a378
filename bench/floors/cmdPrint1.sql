-- Report A, May 2024: every redeemed ticket of a batch with its type, name, customer and price,
-- in the report's order (by type, then ticket number).
select h.tktype, h.tkdscp, h.tkcust, i.tkno, h.tkprice
  from tk_i i join tk_h h on h.tkbatch = i.tkbatch and i.tktype = h.tktype and i.storeid = h.storeid
 where i.tkdateu >= '2024-05-01' and i.tkdateu <= '2024-05-31'
 order by h.tktype, i.tkno, i.tkdateu;
