#pragma once
// The demo chain in memory: stores and zones, ticket types, customers, issue
// batches and their tickets with sale, redemption and void, cancelled
// redemptions, and the own store's sales bills. Everything follows from the
// options alone, so one seed and one end date always give the same data.
#include <cstdint>
#include <string>
#include <vector>

struct GenOptions {
    uint64_t seed = 1;
    int stores = 120;
    long tickets = 200000;
    int months = 24;            // history before the end date
    int endDay = 0;             // Julian day of the last business day
    int hotMonthFirst = 0;      // with hotRedeemed: about that many redemptions in the month from this day
    long hotRedeemed = 0;
    std::string ownStore;       // the store whose database this is; the first store when empty
    bool sales = true;          // the own store's sales tables
};

struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL) {}
    uint64_t next()   // splitmix64: the same stream on every platform
    {
        uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 1 ? 0 : int(next() % uint64_t(n)); }
    int range(int lo, int hi) { return lo + below(hi - lo + 1); }   // inclusive
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    bool chance(double p) { return unit() < p; }
};

struct Seller {                 // a store, or a selling department of headquarters
    std::string id, name, zone;
    int listNo = 0;
    bool store = true;
    bool hidden = false;        // in zone XXX
};

struct TicketType {
    std::string code, codeType, name, progCode, prefix;
    int price = 0;
    int weight = 1;             // share of the batches
    int meanDelay = 45;         // days from sale to redemption, on average
    int validDays = 365;
    bool free = false;          // handed out, not sold: no selling amount
    int series = 0, nextSerial = 1;   // number allocation: prefix + series(3) + serial(5)
};

struct Customer {
    std::string no, name, tel, zip, addr;
};

struct Batch {
    int seller = 0, type = 0, customer = -1;   // customer -1: counter sale to walk-in buyers
    int series = 0, firstSerial = 0, count = 0;
    int dateS = 0, validDate = 0, fileSecs = 0;
    int seq = 0;                 // batch number: yyMM + seq of the month
    long amt = 0;
    bool retail = false;         // sold at a point of sale, bill by bill
    bool orphan = false;         // tickets without their issue row
    long firstTicket = 0;
};

enum : uint8_t { Outstanding = 0, Redeemed = 1, Voided = 2 };

struct Ticket {
    int batch = 0;
    int dateU = 0;               // 0: none
    int ustore = -1;             // seller index
    int saleBill = 0;            // pos * 10000 + seq on the sale day, 0: none
    int redeemBill = 0;          // pos * 10000 + seq on the redemption day
    int updSecs = 0;             // time of the redemption's booking
    uint8_t state = Outstanding;
};

struct LogEntry {
    int day = 0, secs = 0;
    std::string user, ws, prog, action, msg;
};

struct Model {
    GenOptions opt;
    std::vector<Seller> sellers;       // stores first, then departments
    int storeCount = 0;                // visible and hidden stores
    int own = 0;                       // the own store
    std::vector<TicketType> types;
    std::vector<Customer> customers;
    std::vector<Batch> batches;
    std::vector<Ticket> tickets;
    std::vector<LogEntry> log;
    std::vector<long> redeemedOrder;   // redeemed tickets by store, day and bill
    std::vector<int> party;            // per ticket: the tickets a customer brings back together (0: none)
};

Model Generate(const GenOptions &opt);

// Text forms shared by the writers.
std::string DayText(int julianDay);                 // YYYY-MM-DD
std::string StampText(int julianDay, int secs);     // YYYY-MM-DD HH:MM:SS
std::string Yymmdd(int julianDay);
std::string TicketNo(const TicketType &t, int series, int serial);
std::string BatchNo(const Batch &b);
std::string BillNo(int julianDay, int bill);        // yyMMdd + pos(2) + seq(4)
