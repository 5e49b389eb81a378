/*
 * Turns a generated Model into table rows for a Sink in a fixed order: parameters, code lists,
 * customers, stores, store rights, the application log, batch headers (TK_H) and single tickets
 * (TK_I). Then, when opt.sales is set, it writes the own store's menu, bills, order lines and
 * invoices. Each table is begun, filled and ended before the next one starts, so the sales rows
 * for later tables are first collected in memory. The sales part draws from its own Rng, so the
 * same model always gives the same bills.
 */
#include "model.h"
#include "sink.h"
#include <algorithm>

namespace {
// Takes DayText's YYYY-MM-DD and swaps the dashes for slashes, giving YYYY/MM/DD.
std::string slashDate(int jd)
{
    std::string d = DayText(jd);
    std::replace(d.begin(), d.end(), '-', '/');
    return d;
}

struct MenuItem {
    const char *no, *name, *type;
    int price;
};
const MenuItem kMenu[] = {
    {"0101", "美式咖啡", "01", 60}, {"0102", "拿鐵咖啡", "01", 80}, {"0103", "紅茶", "01", 40},
    {"0201", "可頌", "02", 45},     {"0202", "菠蘿麵包", "02", 35}, {"0301", "起司蛋糕", "03", 90},
    {"0401", "排骨便當", "04", 95}, {"0501", "礦泉水", "05", 20},
};

void writeSales(const Model &m, Sink &s)
{
    // Seeds from the model's seed with a fixed xor, so the sales draws form their own reproducible
    // stream, separate from the generator's.
    Rng r(m.opt.seed ^ 0x5A1E5A1E5ULL);
    const std::string own = m.sellers[m.own].id;
    // Menu rows are dated by the front batch's sale date, or by the end date when there are no
    // batches.
    const int first = m.batches.empty() ? m.opt.endDay : m.batches.front().dateS;
    {
        s.begin("MENUITEM", {"ItemNo", "ItemName", "TypeNo", "CtrlFlag", "Price", "FileDate"});
        for (const MenuItem &i : kMenu) {
            s.text(i.no), s.text(i.name), s.text(i.type), s.text(""), s.num(i.price), s.text(DayText(first));
            s.endRow();
        }
        int k = 0;
        for (const TicketType &ty : m.types) {
            if (ty.codeType != "TKType1")
                continue;
            // Sold ticket types (codeType TKType1) become menu items numbered "90" followed by the
            // counter plus 10, so the first is 9011 and the second 9012. itemNos below rebuilds
            // the same numbering, so both loops must skip the same types in the same order.
            s.text("90" + std::to_string(++k + 10)), s.text(ty.name), s.text("90"), s.text("TS1"), s.num(ty.price), s.text(DayText(first));
            s.endRow();
        }
        s.end();
    }

    // Invoice numbers have eight digits. They start at a random value from 10000000 to 18999999
    // and then rise by one per invoice.
    long invoiceNo = 10000000 + r.range(0, 8999999);
    s.begin("OCHECK", {"CheckNo", "StoreID", "CheckDate", "CheckAmt", "DelMark", "FileDate"});
    // ORDERI and INVOICE rows wait until OCHECK is done: one table at a time
    struct Order {
        int day;
        std::string check, itemNo, item, remark;
        long qty, amt;
    };
    struct Invoice {
        std::string no, check;
        int day;
        long amt;
        bool voided;
    };
    std::vector<Order> orders;
    std::vector<Invoice> invoices;
    // Writes the OCHECK row at once and queues the bill's invoices for later. About 2% of bills
    // are voided (DelMark X), and their invoice is voided too. About 8% get no invoice. Otherwise,
    // an unvoided bill has a 4% chance of getting a voided invoice first; half of those stop
    // there, and half get a second, valid invoice with the next number.
    auto closeBill = [&](int day, const std::string &check, long amt, int secs) {
        bool voided = r.chance(0.02);
        s.text(check), s.text(own), s.text(DayText(day)), s.num(amt), s.text(voided ? "X" : ""), s.text(StampText(day, secs));
        s.endRow();
        // most bills get an invoice; now and then one is voided at the counter and
        // issued again, or voided for good when the buyer wants none
        if (!r.chance(0.92))
            return;
        if (!voided && r.chance(0.04)) {
            invoices.push_back({"AB" + std::to_string(invoiceNo++), check, day, amt, true});
            if (r.chance(0.5))
                return;
        }
        invoices.push_back({"AB" + std::to_string(invoiceNo++), check, day, amt, voided});
    };

    // tickets sold over the counter of the own store
    int itemK = 0;
    std::vector<std::string> itemNos(m.types.size());
    for (size_t i = 0; i < m.types.size(); ++i)
        if (m.types[i].codeType == "TKType1")
            itemNos[i] = "90" + std::to_string(++itemK + 10);
    for (const Batch &b : m.batches) {
        if (!b.retail || b.seller != m.own)
            continue;
        const TicketType &ty = m.types[b.type];
        const long price = ty.free ? 0 : ty.price;
        // Tickets of a retail batch that share a saleBill lie next to each other. Each run becomes
        // one bill, and its order line carries the ticket count, the amount and the
        // comma-separated ticket numbers in its remark. Free types sell at 0.
        for (long k = 0; k < b.count;) {
            const int bill = m.tickets[b.firstTicket + k].saleBill;
            std::string nos;
            long n = 0;
            while (k < b.count && m.tickets[b.firstTicket + k].saleBill == bill) {
                if (n++)
                    nos += ',';
                nos += TicketNo(ty, b.series, b.firstSerial + int(k));
                ++k;
            }
            const std::string check = BillNo(b.dateS, bill);
            orders.push_back({b.dateS, check, itemNos[b.type], ty.name, nos, n, n * price});
            long billAmt = n * price;
            // About 30% of ticket bills add one random menu item, which raises the bill amount by
            // that item's price.
            if (r.chance(0.3)) {
                // a coffee on the same bill
                const MenuItem &item = kMenu[r.below(int(std::size(kMenu)))];
                orders.push_back({b.dateS, check, item.no, item.name, "", 1, item.price});
                billAmt += item.price;
            }
            closeBill(b.dateS, check, billAmt, b.fileSecs);
        }
    }
    // bills on which tickets were redeemed at the own store: tickets pay, the rest in cash
    for (size_t k = 0; k < m.redeemedOrder.size();) {
        const Ticket &t = m.tickets[m.redeemedOrder[k]];
        if (t.ustore != m.own) {
            ++k;
            continue;
        }
        long value = 0;
        const int bill = t.redeemBill, day = t.dateU, secs = t.updSecs;
        while (k < m.redeemedOrder.size()) {
            const Ticket &u = m.tickets[m.redeemedOrder[k]];
            if (u.ustore != m.own || u.redeemBill != bill || u.dateU != day)
                break;
            value += m.types[m.batches[u.batch].type].price;
            ++k;
        }
        const MenuItem &item = kMenu[r.below(int(std::size(kMenu)))];
        // The customer buys items worth the ticket value plus up to 400 more. For example, value
        // 200, a draw of 100 and an item price of 60 give qty 300/60 = 5 and an amount of 300, and
        // the bill is the larger of 200 and 300. At least one item is always bought.
        const long qty = std::max<long>(1, (value + r.range(0, 400)) / item.price);
        const std::string check = BillNo(day, bill);
        orders.push_back({day, check, item.no, item.name, "", qty, qty * item.price});
        closeBill(day, check, std::max(value, qty * item.price), secs);
    }
    s.end();
    s.begin("ORDERI", {"OrderDate", "RefCheckNo", "ItemNo", "ItemName", "Qty", "Amt", "Remark", "FileDate"});
    // Bills reach OCHECK in the order they were collected, not by date. Order lines are sorted by
    // day, and stable_sort keeps each day's lines in the order they were made.
    std::stable_sort(orders.begin(), orders.end(), [](const Order &a, const Order &b) { return a.day < b.day; });
    for (const Order &o : orders) {
        s.text(DayText(o.day)), s.text(o.check), s.text(o.itemNo), s.text(o.item), s.num(o.qty), s.num(o.amt), s.text(o.remark),
            s.text(DayText(o.day));
        s.endRow();
    }
    s.end();
    s.begin("INVOICE", {"InvNo", "CheckNo", "InvDate", "InvAmt", "DelMark", "FileDate"});
    for (const Invoice &i : invoices) {
        s.text(i.no), s.text(i.check), s.text(DayText(i.day)), s.num(i.amt), s.text(i.voided ? "X" : ""), s.text(DayText(i.day));
        s.endRow();
    }
    s.end();
}
} // namespace

void WriteModel(const Model &m, Sink &s)
{
    const int first = m.batches.empty() ? m.opt.endDay : m.batches.front().dateS;
    // Most file dates use 08:00 on the first sale day.
    const std::string since = StampText(first, 8 * 3600);
    {
        s.begin("xxPARAM", {"ParamID", "ParamValue", "FileDate", "UpdDate"});
        // OPDATE holds the end date in slash form, and every row's UpdDate is 08:00 on the end
        // date.
        const std::pair<std::string, std::string> params[] = {
            {"StoreID", m.sellers[m.own].id}, {"OPDATE", slashDate(m.opt.endDay)}, {"StoreName", m.sellers[m.own].name}};
        for (const auto &[id, value] : params) {
            s.text(id), s.text(value), s.text(since), s.text(StampText(m.opt.endDay, 8 * 3600));
            s.endRow();
        }
        s.end();
    }
    {
        s.begin("xxCODE", {"CodeType", "Code", "Dscp", "Remark", "ProgCode", "FileDate"});
        for (const TicketType &ty : m.types) {
            s.text(ty.codeType), s.text(ty.code), s.text(ty.name), s.text(""), s.text(ty.progCode), s.text(since);
            s.endRow();
        }
        // Each visible seller, store or department, is listed as a sale department. Hidden stores
        // are left out here but still appear in the Store table.
        for (const Seller &x : m.sellers) {
            if (x.hidden)
                continue;
            s.text("TKSaleDept"), s.text(x.id), s.text(x.name), s.text(""), s.text(""), s.text(since);
            s.endRow();
        }
        s.end();
    }
    {
        s.begin("CUST", {"CustNo", "CustName", "FileDate"});
        for (const Customer &c : m.customers) {
            s.text(c.no), s.text(c.name), s.text(since);
            s.endRow();
        }
        s.end();
    }
    {
        s.begin("Store", {"StoreID", "StoreName", "ZoneNo", "ListNo", "FileDate"});
        // Writes only the first storeCount sellers, because the departments come after the stores.
        for (int i = 0; i < m.storeCount; ++i) {
            const Seller &x = m.sellers[i];
            s.text(x.id), s.text(x.name), s.text(x.zone), s.num(x.listNo), s.text(since);
            s.endRow();
        }
        s.end();
    }
    {
        // the sales group at headquarters does not see every tenth store; other rows say so explicitly
        s.begin("StoreRight", {"StoreID", "APID", "GrpID", "CFlag"});
        // Every fifth index from 4 up to opt.stores gets a row: indexes 4, 14 and 24 get N, while
        // 9, 19 and 29 get Y.
        for (int i = 4; i < m.opt.stores; i += 5) {
            s.text(m.sellers[i].id), s.text("ZHQ"), s.text("SALES"), s.text(i % 10 == 9 ? "Y" : "N");
            s.endRow();
        }
        s.end();
    }
    {
        s.begin("xxAPLOG", {"UserID", "LoginWS", "ProgID", "ActionID", "LogMsg", "Remark", "FileDate"});
        for (const LogEntry &e : m.log) {
            s.text(e.user), s.text(e.ws), s.text(e.prog), s.text(e.action), s.text(e.msg), s.text(""), s.text(StampText(e.day, e.secs));
            s.endRow();
        }
        s.end();
    }
    {
        s.begin("TK_H", {"CSNO", "TKBatch", "TKType", "TKDscp", "TKNoB", "TKNoE", "TKDateS", "TKValidDate", "TKCount", "TKPrice",
                            "TKAmt", "TKCust", "TEL1", "TEL2", "Mobile", "ZIP", "ADDR1", "ADDR2", "StoreID", "Remark", "FileDate", "UpdDate"});
        for (const Batch &b : m.batches) {
            // Orphan batches get no header row, but their tickets are still written to TK_I below.
            if (b.orphan)
                continue;
            const TicketType &ty = m.types[b.type];
            const Customer *c = b.customer >= 0 ? &m.customers[b.customer] : nullptr;
            const std::string batchNo = BatchNo(b), stamp = StampText(b.dateS, b.fileSecs);
            s.text("CS" + batchNo), s.text(batchNo), s.text(ty.code), s.text(ty.name);
            // Gives the batch's first and last ticket numbers, from firstSerial to firstSerial +
            // count - 1; for example, serials 1 to 50 for a count of 50.
            s.text(TicketNo(ty, b.series, b.firstSerial)), s.text(TicketNo(ty, b.series, b.firstSerial + b.count - 1));
            s.text(DayText(b.dateS)), s.text(DayText(b.validDate)), s.num(b.count), s.num(ty.price), s.num(b.amt);
            // Counter sales have no customer, so they get a fixed walk-in name and empty contact
            // fields.
            s.text(c ? c->name : "門市散客"), s.text(c ? c->tel : ""), s.text(""), s.text(""), s.text(c ? c->zip : ""),
                s.text(c ? c->addr : ""), s.text("");
            // Batches that are not retail carry a fixed remark. FileDate and UpdDate are both the
            // batch's filing time.
            s.text(m.sellers[b.seller].id), s.text(b.retail ? "" : "企業採購"), s.text(stamp), s.text(stamp);
            s.endRow();
        }
        s.end();
    }
    {
        s.begin("TK_I", {"CSNO", "TKBatch", "TKType", "TKNo", "TKPrice", "TKDateS", "TKDateU", "TKDateE", "CheckNo", "StoreID",
                            "DelMark", "UStoreID", "EStoreID", "TKRemark", "FileDate", "UpdDate"});
        for (const Batch &b : m.batches) {
            const TicketType &ty = m.types[b.type];
            const std::string batchNo = BatchNo(b), dateS = DayText(b.dateS), stamp = StampText(b.dateS, b.fileSecs),
                              seller = m.sellers[b.seller].id, csno = "CS" + batchNo;
            for (int k = 0; k < b.count; ++k) {
                const Ticket &tk = m.tickets[b.firstTicket + k];
                s.text(csno), s.text(batchNo), s.text(ty.code), s.text(TicketNo(ty, b.series, b.firstSerial + k)), s.num(ty.price);
                s.text(dateS);
                // TKDateU stays null while a ticket is outstanding and holds dateU once it is
                // redeemed or voided. TKDateE is always null.
                if (tk.state == Outstanding)
                    s.null();
                else
                    s.text(DayText(tk.dateU));
                s.null();
                // Only redeemed tickets carry a check number, built from the redemption day and
                // bill. Voided tickets get V in DelMark. Both redeemed and voided tickets show the
                // using store when ustore is set.
                s.text(tk.state == Redeemed ? BillNo(tk.dateU, tk.redeemBill) : "");
                s.text(seller), s.text(tk.state == Voided ? "V" : ""), s.text(tk.ustore >= 0 && tk.state != Outstanding ? m.sellers[tk.ustore].id : "");
                // Only tickets sold over a counter have a sale bill number, and it is built from
                // the batch's sale day.
                s.text(""), s.text(tk.saleBill ? BillNo(b.dateS, tk.saleBill) : "");
                // UpdDate changes to the redemption or void time once the ticket leaves
                // Outstanding.
                s.text(stamp), s.text(tk.state == Outstanding ? stamp : StampText(tk.dateU, tk.updSecs));
                s.endRow();
            }
        }
        s.end();
    }
    // The sales tables come last and are written only when opt.sales is set.
    if (m.opt.sales)
        writeSales(m, s);
}
