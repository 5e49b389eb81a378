-- 回收張數統計, May 2024, every redeeming store: each redemption bill with the
-- issue bills its tickets came from, and the bill's own count.
select tkdateu, ustoreid, checkno, tkdates, storeid, tkremark, count(tkno),
       sum(count(tkno)) over (partition by tkdateu, ustoreid, checkno)
  from tk_i
 where tkdateu >= '2024-05-01' and tkdateu <= '2024-05-31'
 group by 1, 2, 3, 4, 5, 6 order by 1, 2, 3, 4, 5, 6;
