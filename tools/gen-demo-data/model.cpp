/*
 * Builds, from one seed, the demo data of a chain of stores, and turns its day numbers and
 * counters into the text forms the tables take. Generate runs the steps in a fixed order over one
 * Model, one random source and one bill counter: sellers, types and customers; sale batches;
 * single tickets and their fate; reshaping of one chosen month; grouping of redemptions;
 * redemption bills; the log. Each step reads what the earlier ones wrote, and every draw shifts
 * all later ones, so reordering steps or adding a draw changes every row after it. Dates are
 * Julian day numbers throughout.
 */
#include "model.h"
#include "tickets/tickets.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

// ---- text forms ----

namespace {
// Julian day -> civil date (proleptic Gregorian), H. Hinnant's algorithm.
void civil(int jd, int &y, int &m, int &d)
{
    long z = long(jd) - 2440588 + 719468;   // days since 1970-01-01, shifted to 0000-03-01
    // Floor division by the 400-year era length, also for days before the shift point, where plain
    // division would round toward zero.
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    // Year within the era counted from March, so the leap day is the last day of such a year and
    // needs no special case.
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March: 0..9 are March to December, 10 and 11 are January and February,
    // which belong to the next calendar year.
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// Inverse of civil, with January and February as months 10 and 11 of the previous March-based
// year: julian(2024,1,15) works on 2023 with day-of-year 306 + 14 = 320, and julian(2024,3,1) has
// doy 0 in era-year 24 and returns 2460371.
int julian(int y, int m, int d)
{
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return int(era * 146097 + doe - 719468 + 2440588);
}

int monthFirst(int jd)
{
    int y, m, d;
    civil(jd, y, m, d);
    return julian(y, m, 1);
}

// Goes to the first of the month some months away, then adds the day back, so a day past that
// month's end rolls on: 2024-01-31 plus one month is 2024-02-01 + 30 days = 2024-03-02.
int addMonths(int jd, int months)
{
    int y, m, d;
    civil(jd, y, m, d);
    int idx = y * 12 + (m - 1) + months;
    return julian(idx / 12, idx % 12 + 1, 1) + d - 1;
}

int nextMonthFirst(int jd)
{
    return addMonths(monthFirst(jd), 1);
}
} // namespace

std::string DayText(int jd)
{
    int y, m, d;
    civil(jd, y, m, d);
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d);
    return b;
}

std::string StampText(int jd, int secs)
{
    int y, m, d;
    civil(jd, y, m, d);
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, secs / 3600, secs / 60 % 60, secs % 60);
    return b;
}

std::string Yymmdd(int jd)
{
    int y, m, d;
    civil(jd, y, m, d);
    char b[16];
    std::snprintf(b, sizeof b, "%02d%02d%02d", y % 100, m, d);
    return b;
}

// Prefix, three-digit series, five-digit serial: prefix GB, series 1, serial 1 gives GB00100001.
std::string TicketNo(const TicketType &t, int series, int serial)
{
    char b[16];
    std::snprintf(b, sizeof b, "%03d%05d", series, serial);
    return t.prefix + b;
}

// The sale date's yymm, then the batch's sequence within that month: 2024-05-17 with seq 12 gives
// 24050012.
std::string BatchNo(const Batch &b)
{
    char s[24];
    std::snprintf(s, sizeof s, "%04d", b.seq);
    return Yymmdd(b.dateS).substr(0, 4) + s;
}

// The day as yymmdd, then the bill's ten-thousands as two digits and the rest as four: bill 20037
// on 2024-05-17 gives 240517020037.
std::string BillNo(int jd, int bill)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02d%04d", bill / 10000, bill % 10000);
    return Yymmdd(jd) + b;
}

// ---- the chain ----

namespace {
struct City {
    const char *name;
    const char *zone;
};
const City kCities[] = {
    {"台北", "01"}, {"新北", "01"}, {"基隆", "01"}, {"桃園", "02"}, {"新竹", "02"}, {"苗栗", "02"}, {"台中", "03"},
    {"彰化", "03"}, {"南投", "03"}, {"雲林", "04"}, {"嘉義", "04"}, {"台南", "05"}, {"高雄", "06"}, {"屏東", "06"},
    {"宜蘭", "07"}, {"花蓮", "07"}, {"台東", "07"},
};
const char *const kAreas[] = {"中山", "信義", "站前", "公園", "中正", "民生", "復興", "成功", "光明", "和平", "文化", "大同"};
const char *const kRoads[] = {"中山路", "中正路", "民生路", "復興路", "成功路", "和平東路", "光復北路", "建國南路"};
const char *const kFirms[] = {"台灣", "大同", "中興", "永豐", "國泰", "新光", "遠東", "統一", "華南", "聯合", "長榮", "裕隆",
                              "東元", "台塑", "南亞", "宏遠", "友達", "正隆"};
const char *const kTrades[] = {"科技", "電子", "建設", "食品", "保險", "證券", "紡織", "化工", "航運", "醫療", "物流", "資訊"};
const char *const kUsers[] = {"C001", "C002", "C003", "C014", "C021", "M001"};

// Store i takes city i mod 17 and area (i / 17) mod 12, so i = 17 is the first city with the
// second area; from i = 204 the pairs repeat and a number is appended (i = 204 gets 2), keeping
// names distinct. List numbers count up per zone from 1.
void buildChain(Model &m, Rng &r)
{
    const int nCities = int(std::size(kCities)), nAreas = int(std::size(kAreas));
    std::unordered_map<std::string, int> listNo;
    for (int i = 0; i < m.opt.stores; ++i) {
        const City &c = kCities[i % nCities];
        Seller s;
        char id[16];
        std::snprintf(id, sizeof id, "%03d", i + 1);
        s.id = id;
        s.name = std::string(c.name) + kAreas[(i / nCities) % nAreas];
        if (i >= nCities * nAreas)
            s.name += std::to_string(i / (nCities * nAreas) + 1);
        s.name += "店";
        s.zone = c.zone;
        s.listNo = ++listNo[s.zone];
        m.sellers.push_back(s);
    }
    // the hidden zone: a warehouse and a closed store, never listed
    m.sellers.push_back({"X01", "物流倉庫", "XXX", 1, true, true});
    m.sellers.push_back({"X02", "已結束營業門市", "XXX", 2, true, true});
    // storeCount covers the visible stores and the two hidden ones; the three headquarters sellers
    // come after and are reached by offset: storeCount and storeCount + 1 for bulk sales,
    // storeCount + 2 for the web shop.
    m.storeCount = int(m.sellers.size());
    m.sellers.push_back({"H01", "總公司業務部", "", 0, false, false});
    m.sellers.push_back({"H02", "企業客戶部", "", 0, false, false});
    m.sellers.push_back({"H03", "網路商城", "", 0, false, false});

    // The own store is searched among all stores, hidden ones included; with no match it stays the
    // first store.
    m.own = 0;
    for (int i = 0; i < m.storeCount; ++i)
        if (m.sellers[i].id == m.opt.ownStore)
            m.own = i;

    m.types = {
        {"G100", "TKType1", "禮券100元", "禮券", "GA", 100, 24, 50, 730},
        {"G500", "TKType1", "禮券500元", "禮券", "GB", 500, 26, 60, 730},
        {"G1000", "TKType1", "禮券1000元", "禮券", "GC", 1000, 12, 70, 730},
        {"D050", "TKType1", "折價券50元", "折價", "DA", 50, 10, 15, 90, true},
        {"D100", "TKType1", "折價券100元", "折價", "DB", 100, 10, 15, 90, true},
        {"P120", "TKType1", "Baker's 咖啡提貨券", "提貨", "PA", 120, 8, 30, 365},
        {"F200", "TKType1", "贈品兌換券", "贈品", "FA", 200, 5, 20, 180, true},
        // sold by the web shop under a code list of its own: not a "TKType1" type
        {"E500", "TKType2", "電子禮券500元", "電子", "EA", 500, 5, 40, 365},
    };

    const int nFirms = int(std::size(kFirms)), nTrades = int(std::size(kTrades));
    // At least 20 customers, else two per store; names cycle like store names, gaining a number
    // from the 217th on.
    int nCust = std::max(20, m.opt.stores * 2);
    for (int i = 0; i < nCust; ++i) {
        Customer c;
        char no[16];
        std::snprintf(no, sizeof no, "C%05d", i + 1);
        c.no = no;
        if (i == 7) {
            c.name = "O'Neil 國際貿易有限公司";
        } else {
            c.name = std::string(kFirms[i % nFirms]) + kTrades[(i / nFirms) % nTrades];
            if (i >= nFirms * nTrades)
                c.name += std::to_string(i / (nFirms * nTrades) + 1);
            c.name += i % 3 ? "股份有限公司" : "有限公司";
        }
        const City &city = kCities[r.below(nCities)];
        char tel[24];
        std::snprintf(tel, sizeof tel, "0%d-%04d%04d", r.range(2, 8), r.range(2000, 9999), r.range(0, 9999));
        c.tel = tel;
        c.zip = std::to_string(r.range(100, 980));
        c.addr = std::string(city.name) + "市" + kRoads[r.below(int(std::size(kRoads)))] + std::to_string(r.range(1, 300)) + "號";
        m.customers.push_back(c);
    }
}

// Weighted draw: a draw below the weights' total is walked down the weights until it turns
// negative; with weights 24, 26, 12 a draw of 30 passes the first (6 left) and stops in the
// second.
int pickType(const Model &m, Rng &r)
{
    int total = 0;
    for (const TicketType &t : m.types)
        total += t.weight;
    int x = r.below(total);
    for (int i = 0; i < int(m.types.size()); ++i) {
        x -= m.types[i].weight;
        if (x < 0)
            return i;
    }
    return 0;
}

// Only indices below opt.stores are drawn, so the hidden warehouse and closed store never come up.
int visibleStore(const Model &m, Rng &r) { return r.below(m.opt.stores); }

// Where a ticket comes back: often where it was sold, else nearby, else anywhere.
int redeemingStore(const Model &m, Rng &r, int seller)
{
    const Seller &s = m.sellers[seller];
    if (!s.store || s.hidden)
        return visibleStore(m, r);
    // About 45% come back to the seller, about 30% to a store of its zone found within 20 draws
    // (else any store), the rest anywhere.
    double u = r.unit();
    if (u < 0.45)
        return seller;
    if (u < 0.75) {
        for (int tries = 0; tries < 20; ++tries) {
            int k = visibleStore(m, r);
            if (m.sellers[k].zone == s.zone)
                return k;
        }
    }
    return visibleStore(m, r);
}

struct SeqCounter {
    std::unordered_map<long long, int> next;
    // One counter per seller and day; Julian days stay below 10^7, so keys never collide, and the
    // first take returns 1. Sale and redemption bills share this counter, so their sequence parts
    // never repeat at a store on a day.
    int take(int seller, int day) { return ++next[(long long)seller * 10000000LL + day]; }
};

void buildBatches(Model &m, Rng &r)
{
    // History starts the day after the same date the given months earlier: end 2024-06-30 with 24
    // months starts 2022-07-01.
    const int start = addMonths(m.opt.endDay, -m.opt.months) + 1;
    long placed = 0;
    // The store whose database this is sells a few tickets over its counter
    // on most days, so that its sales detail has lines in any month; at most
    // a quarter of the tickets go this way, the latest days first.
    if (m.own < m.opt.stores) {
        std::vector<int> sold;
        for (int i = 0; i < int(m.types.size()); ++i)
            if (m.types[i].codeType == "TKType1" && !m.types[i].free)
                sold.push_back(i);
        const long cap = m.opt.tickets / 4;
        for (int day = m.opt.endDay; day >= start && !sold.empty(); --day) {
            if (!r.chance(0.85))
                continue;
            const int kinds = r.chance(0.3) ? 2 : 1;
            for (int k = 0; k < kinds; ++k) {
                Batch b;
                b.retail = true;
                b.seller = m.own;
                b.type = sold[size_t(r.below(int(sold.size())))];
                b.count = int(std::min<long>(r.range(1, 8), cap - placed));
                // Once the cap is reached every later draw gives count 0 and the day's loop
                // breaks, so the remaining days add nothing.
                if (b.count <= 0)
                    break;
                const TicketType &t = m.types[b.type];
                b.dateS = day;
                b.validDate = day + t.validDays;
                b.fileSecs = r.range(10 * 3600, 21 * 3600);
                b.customer = -1;
                b.amt = long(b.count) * t.price;
                placed += b.count;
                m.batches.push_back(b);
            }
        }
    }
    // placed already counts the own store's tickets, so general batches fill only the rest; the
    // last one is cut to what is left.
    while (placed < m.opt.tickets) {
        Batch b;
        b.retail = r.chance(0.88);
        b.type = pickType(m, r);
        const TicketType &t = m.types[b.type];
        // Types outside TKType1 are always bulk sales of the web shop.
        if (t.codeType != "TKType1") {
            b.retail = false;
            b.seller = m.storeCount + 2;   // the web shop
        } else if (b.retail && m.own < m.opt.stores && r.chance(0.08)) {
            b.seller = m.own;   // the store whose database this is sells a little every week
        } else if (b.retail || r.chance(0.45)) {
            b.seller = visibleStore(m, r);
        } else {
            b.seller = m.storeCount + r.below(2);
        }
        // Counter batches hold 5–60 tickets, bulk ones 100–3000.
        b.count = b.retail ? (r.chance(0.6) ? r.range(5, 20) : r.range(20, 60)) : (r.chance(0.6) ? r.range(100, 500) : r.range(500, 3000));
        b.count = int(std::min<long>(b.count, m.opt.tickets - placed));
        b.dateS = r.range(start, m.opt.endDay);
        b.validDate = b.dateS + t.validDays;
        b.fileSecs = r.range(9 * 3600, 18 * 3600);
        b.customer = b.retail ? (r.chance(0.1) ? r.below(int(m.customers.size())) : -1) : r.below(int(m.customers.size()));
        // Bulk sales get a rate from 0.90 to 0.98; free types are worth nothing.
        double rate = b.retail ? 1.0 : 0.9 + 0.01 * r.range(0, 8);
        b.amt = t.free ? 0 : std::lround(b.count * t.price * rate);
        placed += b.count;
        m.batches.push_back(b);
    }
    // a few counter-sold tickets whose issue row never reached the table
    Batch orphan;
    // The orphan batch comes on top of placed, so the model holds 8 tickets more than --tickets
    // asks; it is type 1, dated 60 days before the end but not before the history starts.
    orphan.retail = true;
    orphan.orphan = true;
    orphan.type = 1;
    orphan.seller = visibleStore(m, r);
    orphan.count = 8;
    orphan.dateS = std::max(start, m.opt.endDay - 60);
    orphan.validDate = orphan.dateS + m.types[1].validDays;
    orphan.fileSecs = 12 * 3600;
    orphan.amt = orphan.count * m.types[1].price;
    m.batches.push_back(orphan);

    // issue order: dates, then numbers and batch numbers in that order
    std::stable_sort(m.batches.begin(), m.batches.end(), [](const Batch &a, const Batch &b) { return a.dateS < b.dateS; });
    // Batches of one day keep creation order after the stable date sort, and series and serials
    // are handed out in that order.
    std::unordered_map<int, int> monthSeq;
    for (Batch &b : m.batches) {
        TicketType &t = m.types[b.type];
        // A type opens its first series here, and a new one whenever the batch would pass serial
        // 99999: next serial 99990 with 20 tickets would end at 100009, so the batch starts the
        // next series at 1 and never straddles two series.
        if (t.series == 0 || t.nextSerial + b.count - 1 > 99999) {
            ++t.series;
            t.nextSerial = 1;
        }
        b.series = t.series;
        b.firstSerial = t.nextSerial;
        t.nextSerial += b.count;
        b.seq = ++monthSeq[monthFirst(b.dateS)];
    }
}

// Tickets of a batch are stored contiguously from firstTicket in serial order, which
// redeemTogether and buildLog rely on.
void buildTickets(Model &m, Rng &r, SeqCounter &bills)
{
    long total = 0;
    for (const Batch &b : m.batches)
        total += b.count;
    m.tickets.reserve(size_t(total));
    for (int bi = 0; bi < int(m.batches.size()); ++bi) {
        Batch &b = m.batches[bi];
        const TicketType &t = m.types[b.type];
        b.firstTicket = long(m.tickets.size());
        int billLeft = 0, bill = 0;
        for (int k = 0; k < b.count; ++k) {
            Ticket tk;
            tk.batch = bi;
            if (b.retail) {
                // Counter sales are cut into bills of 1–6 tickets, numbered from the seller's
                // counter for the sale day.
                if (billLeft == 0) {
                    billLeft = r.range(1, 6);
                    bill = r.range(1, 3) * 10000 + bills.take(b.seller, b.dateS);
                }
                tk.saleBill = bill;
                --billLeft;
            }
            // Orphan tickets are never voided and always take the redemption branch, since pRedeem
            // 1 covers every draw.
            const double pRedeem = b.orphan ? 1.0 : t.free ? 0.55 : b.retail ? 0.78 : 0.72;
            double u = r.unit();
            if (!b.orphan && u < 0.012) {
                // voided within two months of the sale; a void still to come leaves it outstanding
                const int day = b.dateS + r.range(0, 60), secs = r.range(9 * 3600, 18 * 3600);
                if (day <= m.opt.endDay) {
                    tk.state = Voided;
                    tk.dateU = day;
                    tk.ustore = b.seller;
                    tk.updSecs = secs;
                }
            } else if (u < 0.012 + pRedeem) {
                // The delay is exponential with mean meanDelay days: a draw of 0.5 with mean 60
                // gives floor(ln 2 × 60) = 41. A redemption after the end date or the validity is
                // dropped, leaving the ticket as it was.
                int delay = int(std::floor(-std::log(1.0 - r.unit()) * t.meanDelay));
                int day = b.dateS + delay;
                if (day <= m.opt.endDay && day <= b.validDate) {
                    tk.state = Redeemed;
                    tk.dateU = day;
                    tk.ustore = redeemingStore(m, r, b.seller);
                }
            }
            m.tickets.push_back(tk);
        }
    }
}

int lastDayOfMonth(int first) { return nextMonthFirst(first) - 1; }

// Moves redemptions into or out of the chosen month until it holds about the asked number.
void shapeHotMonth(Model &m, Rng &r)
{
    if (m.opt.hotRedeemed <= 0 || m.opt.hotMonthFirst == 0)
        return;
    // The month is cut at the end date, so only its days up to that date count.
    const int first = m.opt.hotMonthFirst, last = std::min(lastDayOfMonth(first), m.opt.endDay);
    auto inMonth = [&](const Ticket &t) { return t.state == Redeemed && t.dateU >= first && t.dateU <= last; };
    long have = 0;
    for (const Ticket &t : m.tickets)
        have += inMonth(t);
    const long want = m.opt.hotRedeemed;
    // When short, each eligible ticket moves with the chance deficit / eligible: want 72000, have
    // 5000 and 134000 eligible gives 0.5, about 67000 moved. Eligible means sold by the month's
    // end, valid on one of its days, not voided, not orphaned, not already there.
    if (have < want) {
        auto eligible = [&](const Ticket &t) {
            const Batch &b = m.batches[t.batch];
            return t.state != Voided && !inMonth(t) && !b.orphan && b.dateS <= last && b.validDate >= std::max(first, b.dateS);
        };
        long n = 0;
        for (const Ticket &t : m.tickets)
            n += eligible(t);
        const double q = n ? double(want - have) / double(n) : 0;
        for (Ticket &t : m.tickets) {
            if (!eligible(t) || !r.chance(q))
                continue;
            const Batch &b = m.batches[t.batch];
            // The new day lies within both the month and the sale-to-validity span, which
            // eligibility guarantees is not empty; a ticket already redeemed elsewhere keeps its
            // store.
            t.dateU = r.range(std::max(first, b.dateS), std::min(last, b.validDate));
            if (t.state != Redeemed)
                t.ustore = redeemingStore(m, r, b.seller);
            t.state = Redeemed;
        }
    } else if (have > want) {
        // When over, each non-orphan redemption in the month is undone with the surplus's share:
        // have 1000, want 800 gives 0.2.
        const double q = double(have - want) / double(have);
        for (Ticket &t : m.tickets)
            if (inMonth(t) && !m.batches[t.batch].orphan && r.chance(q)) {
                t.state = Outstanding;
                t.dateU = 0;
                t.ustore = -1;
            }
    }
}

// A customer often brings the tickets of one counter purchase back together,
// now and then with those of the next purchase: another bill of the same
// counter and day, or of another store. Their redemptions move to the store
// and day of the first of them, so that they come back on one bill.
void redeemTogether(Model &m, Rng &r)
{
    const long n = long(m.tickets.size());
    m.party.assign(size_t(n), 0);
    // A sale bill is a run of consecutive tickets with the same batch and bill number, possible
    // because batches are stored contiguously.
    auto saleBillEnd = [&](long i) {
        long end = i + 1;
        while (end < n && m.tickets[end].batch == m.tickets[i].batch && m.tickets[end].saleBill == m.tickets[i].saleBill)
            ++end;
        return end;
    };
    auto counterSold = [&](long i) {
        const Batch &b = m.batches[m.tickets[i].batch];
        return b.retail && !b.orphan;
    };
    int parties = 0;
    for (long i = 0; i < n;) {
        if (!counterSold(i)) {
            ++i;
            continue;
        }
        long end = saleBillEnd(i);
        // About 30% of the time the next counter bill joins, which may be another batch and so
        // another store or day.
        if (end < n && counterSold(end) && r.chance(0.3))
            end = saleBillEnd(end);
        if (r.chance(0.5)) {
            // earliest becomes the latest sale date of the group and latest the earliest validity,
            // capped at the end date; the first redeemed ticket sets the shared store and day.
            int day = 0, store = -1, earliest = 0, latest = m.opt.endDay;
            for (long k = i; k < end; ++k) {
                const Ticket &t = m.tickets[k];
                const Batch &b = m.batches[t.batch];
                earliest = std::max(earliest, b.dateS);
                latest = std::min(latest, b.validDate);
                if (t.state == Redeemed && store < 0) {
                    day = t.dateU;
                    store = t.ustore;
                }
            }
            // The day is raised to the latest sale so nothing comes back before it was sold; the
            // group is kept only if one ticket was redeemed and that day is within every ticket's
            // validity.
            day = std::max(day, earliest);
            if (store >= 0 && day <= latest) {
                ++parties;
                for (long k = i; k < end; ++k) {
                    Ticket &t = m.tickets[k];
                    // Only redeemed tickets move; outstanding and voided ones stay. Party numbers
                    // start at 1, with 0 meaning none.
                    if (t.state != Redeemed)
                        continue;
                    t.dateU = day;
                    t.ustore = store;
                    m.party[size_t(k)] = parties;
                }
            }
        }
        i = end;
    }
}

// Redeemed tickets come back a few to a bill, at their store on their day;
// the tickets a customer brings back together stay on one bill.
void buildRedemptionBills(Model &m, Rng &r, SeqCounter &bills)
{
    for (long i = 0; i < long(m.tickets.size()); ++i)
        if (m.tickets[i].state == Redeemed)
            m.redeemedOrder.push_back(i);
    // Sorting by store, day, then index keeps each party's tickets adjacent, as they share store
    // and day and lie in one index range, and keeps the order the same on every run.
    std::sort(m.redeemedOrder.begin(), m.redeemedOrder.end(), [&](long a, long b) {
        const Ticket &x = m.tickets[a], &y = m.tickets[b];
        if (x.ustore != y.ustore)
            return x.ustore < y.ustore;
        if (x.dateU != y.dateU)
            return x.dateU < y.dateU;
        return a < b;
    });
    int left = 0, bill = 0, secs = 0, store = -1, day = 0, party = 0;
    for (long i : m.redeemedOrder) {
        Ticket &t = m.tickets[i];
        const bool sameParty = party != 0 && m.party[size_t(i)] == party;
        party = m.party[size_t(i)];
        // A new bill starts on a new store or day, or when the drawn 1–4 tickets are used up,
        // except within a party, which stays on the current bill however long it is.
        if ((left <= 0 && !sameParty) || t.ustore != store || t.dateU != day) {
            store = t.ustore;
            day = t.dateU;
            left = r.range(1, 4);
            bill = r.range(1, 3) * 10000 + bills.take(store, day);
            secs = r.range(10 * 3600, 21 * 3600 + 59 * 60);
        }
        t.redeemBill = bill;
        t.updSecs = secs;
        --left;
    }
}

void buildLog(Model &m, Rng &r)
{
    auto ws = [&](int store) { return m.sellers[store].id + "-WS0" + std::to_string(r.range(1, 3)); };
    auto user = [&] { return std::string(kUsers[r.below(int(std::size(kUsers)))]); };
    auto cancel = [&](long i, int day, int secs, int store) {
        const Ticket &t = m.tickets[i];
        const Batch &b = m.batches[t.batch];
        const TicketType &ty = m.types[b.type];
        std::string no = TicketNo(ty, b.series, b.firstSerial + int(i - b.firstTicket));
        m.log.push_back({day, secs, user(), ws(store), "ZQ101", TK_CANCEL_ACTION.toStdString(),
                         CancelLogMsg(QString::fromStdString(ty.name), QString::fromStdString(no)).toStdString()});
    };
    // A few cancellations every day: mostly a redemption of that day, booked
    // again later at the counter; now and then a ticket redeemed by mistake,
    // which stays outstanding.
    const int start = addMonths(m.opt.endDay, -m.opt.months) + 1;
    // Redeemed tickets are bucketed by day from the history's start, so a day's cancellation picks
    // among that day's redemptions.
    std::vector<std::vector<long>> redeemedOn(size_t(m.opt.endDay - start + 1));
    for (long i = 0; i < long(m.tickets.size()); ++i) {
        const Ticket &t = m.tickets[i];
        if (t.state == Redeemed && t.dateU >= start)
            redeemedOn[size_t(t.dateU - start)].push_back(i);
    }
    long cancels = 0;
    for (int day = start; day <= m.opt.endDay && !m.tickets.empty(); ++day) {
        const int n = r.chance(0.1) ? 0 : r.range(1, 4);
        const std::vector<long> &that = redeemedOn[size_t(day - start)];
        for (int k = 0; k < n; ++k) {
            if (!that.empty() && r.chance(0.8)) {
                const long i = that[size_t(r.below(int(that.size())))];
                const Ticket &t = m.tickets[i];
                // Stamped between 9:00 and a minute before the redemption's time, or at 9:00 when
                // the redemption is earlier; only the log changes, not the ticket.
                cancel(i, day, r.range(9 * 3600, std::max(9 * 3600, t.updSecs - 60)), t.ustore);
                ++cancels;
                continue;
            }
            // Otherwise up to 20 random tickets are tried for one still outstanding and sold
            // before that day; if all miss, the day gets one cancellation fewer.
            for (int tries = 0; tries < 20; ++tries) {
                const long i = long(r.next() % uint64_t(m.tickets.size()));
                const Batch &b = m.batches[m.tickets[i].batch];
                if (m.tickets[i].state == Outstanding && b.dateS < day) {
                    cancel(i, day, r.range(9 * 3600, 21 * 3600), redeemingStore(m, r, b.seller));
                    ++cancels;
                    break;
                }
            }
        }
    }
    // the other work the point-of-sale programs log
    struct Other {
        const char *action, *msg;
    };
    const Other others[] = {{"登入系統", "使用者登入"}, {"登出系統", "使用者登出"}, {"列印報表", "日結報表"}, {"開錢櫃", "開錢櫃:無交易"}};
    // Twice as many other entries as cancellations, on random days, times and visible stores; the
    // stable sort then orders the whole log by day and time.
    for (long k = 0; k < cancels * 2; ++k) {
        const Other &o = others[r.below(int(std::size(others)))];
        m.log.push_back({r.range(start, m.opt.endDay), r.range(8 * 3600, 22 * 3600), user(), ws(visibleStore(m, r)), "ZQ101", o.action, o.msg});
    }
    std::stable_sort(m.log.begin(), m.log.end(), [](const LogEntry &a, const LogEntry &b) {
        return a.day != b.day ? a.day < b.day : a.secs < b.secs;
    });
}
} // namespace

Model Generate(const GenOptions &opt)
{
    Model m;
    m.opt = opt;
    Rng r(opt.seed);
    SeqCounter bills;
    buildChain(m, r);
    buildBatches(m, r);
    buildTickets(m, r, bills);
    shapeHotMonth(m, r);
    redeemTogether(m, r);
    buildRedemptionBills(m, r, bills);
    buildLog(m, r);
    return m;
}
