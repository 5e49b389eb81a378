-- Report B, May 2024: every redeemed ticket with its batch's validity, in type and number order.
select i.tktype, i.tkno, i.tkdateu, h.tkvaliddate, i.delmark
  from tk_i i left join tk_h h on i.tktype = h.tktype and i.tkbatch = h.tkbatch and i.storeid = h.storeid
 where i.tkdateu >= '2024-05-01' and i.tkdateu <= '2024-05-31'
 order by i.tktype, i.tkno;
