// Report C (A4): store by store of sale, how many tickets of each issue batch
// were redeemed on each day, which numbers (in runs), their face value and
// their share of the batch's selling amount; then the redeemed tickets that
// belong to no issue batch.
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "reports/period/PeriodShape.h"
#include "reports/period/periodreports.h"
#include <QHash>
#include <algorithm>
#include <optional>

namespace {
// The names of every ticket type, read once: a type's name is the first code
// row that names it, as a lookup by code finds it.
QHash<QString, QString> ticketNames(AdoConnection &cn)
{
    QHash<QString, QString> names;
    gSQL = QStringLiteral(" Select code, dscp from xxcode ");
    gSQL += QStringLiteral("  where code Is Not Null");
    for (Recordset rs = cn.OpenRecordset(gSQL); !rs.EOF_(); rs.MoveNext()) {
        const QString code = rs.Text(QStringLiteral("code"));
        if (!names.contains(code))
            names.insert(code, rs.Cell(QStringLiteral("Dscp")));
    }
    return names;
}

// One group's key as both statements read it: type, batch, redemption day,
// store. Built into `key`, whose room serves the next one: the numbers look a
// key up for each of the period's tickets.
void groupKey(QString &key, const QString &type, const QString &batch, const QString &day, const QString &store)
{
    // written in place: the room stays from key to key (a reserve of all the room there is would allocate anew)
    key.resize(type.size() + batch.size() + day.size() + store.size() + 3);
    QChar *out = key.data();
    for (const QString *part : {&type, &batch, &day, &store}) {
        if (part != &type)
            *out++ = QChar(0);
        out = std::copy(part->cbegin(), part->cend(), out);
    }
}

// A statement's column by name, read once for all its rows (an unknown name
// fails as reading it by name does).
int column(const Recordset &rs, const QString &name)
{
    const int i = rs.FieldIndex(name);
    if (i < 0)
        rs.Text(name);
    return i;
}

// A group's ticket numbers in runs of consecutive numbers, one run a line.
struct Runs {
    QString text, first, last;
    double lastValue = 0;
    long count = 0;
    bool done = false;
    void add(const QString &no)
    {
        const double value = CVal(no);
        if (count > 0 && value == lastValue + 1) {
            last = no;
        } else {
            if (count > 0)
                putRun().append(u"\r\n");
            first = last = no;
        }
        lastValue = value;
        ++count;
    }
    QString &putRun()
    {
        text.append(first);
        if (first != last)
            text.append(u" -> ").append(last);
        return text;
    }
    // every run, the last one too (a group row that shares another's key reads the same)
    const QString &runs()
    {
        if (count > 0 && !done)
            putRun();
        done = true;
        return text;
    }
};
} // namespace

void cmdPrint3_Click(const ReportCriteria &c, ReportContext &ctx)
{
    PeriodReport::Run(c, ctx, QStringLiteral("fmQS412_cmdPrint3_Click"), [&](PeriodReport &r) {
        r.Hourglass();
        const QDateTime dateB = CDate(c.textDateB);
        const QDateTime dateE = CDate(c.textDateE);
        r.NewPreview(10);
        if (!r.CriteriaDatesOK())
            return;

        // the page's criteria, for the group query
        auto filled = [](const QString &text) { return !text.trimmed().isEmpty(); };
        QString criteria;
        if (filled(c.txtTKType))
            criteria += QStringLiteral("   And i.TKType = ") + QuotStr(c.txtTKType);
        criteria += r.DetailCriteria(true);

        PrintDocument &p = r.vsp();
        r.A4Title(QStringLiteral("客戶銷售回收報表(A4)"));
        p.SetFontBold(false);
        p.SetFontSize(8);
        p.SetTextAlign(PrintDocument::Align::Left);
        r.Line(QStringLiteral("統計期間:") + ShortDate(dateB.date()) + QStringLiteral("-") + ShortDate(dateE.date()));

        // the criteria as typed, those that are given
        const QString tab = QStringLiteral("\t");
        QString line;
        if (!c.txtTKType.isEmpty())
            line += QStringLiteral("票券別:") + c.txtTKType + tab;
        if (!c.txtTKNoB.isEmpty())
            line += QStringLiteral("券號:") + c.txtTKNoB + QStringLiteral("-") + c.txtTKNoE + tab;
        if (!c.txtTKBatch.isEmpty())
            line += QStringLiteral("批號:") + c.txtTKBatch + tab;
        if (!c.txtTKCust.isEmpty())
            line += QStringLiteral("客戶:") + c.txtTKCust + tab;
        if (!c.txtStoreID.isEmpty())
            line += QStringLiteral("售出單位:") + c.txtStoreID;
        if (!line.isEmpty())
            r.Line(line);
        line.clear();
        if (!c.txtTKDateS.isEmpty())
            line += QStringLiteral("發行日:") + c.txtTKDateS + QStringLiteral("-") + c.txtTKDateSE + tab;
        if (!c.txtTKValidDate.isEmpty())
            line += QStringLiteral("有效期間:") + c.txtTKValidDate + QStringLiteral("-") + c.txtTKValidDateE;
        if (!line.isEmpty())
            r.Line(line);
        // the redeeming unit is no criterion of the lines above
        r.CriteriaLine({QStringLiteral("txtUStoreID")});

        p.SetFontSize(10);
        p.Paragraph(QString());
        p.SetTextAlign(PrintDocument::Align::Center);
        const QString caption = QStringLiteral("券別|券名|發行批次|回收日期|客戶名稱|券號|總數/回收|面額|回收額|售價;");
        const QString format = QStringLiteral("<550|<1700|<1150|<1150|<1150|<2100|>1100|>550|>800|>800;");

        // The numbers of every group in one statement: the period's redeemed
        // tickets, each put to its group by type, batch, day and store (a
        // group's fields are the ones its tickets joined on, so they read the
        // same). The type is part of the group: two types that share a batch
        // number at one store would otherwise count each other's tickets.
        const QString uStore = c.txtUStoreID.trimmed();
        gSQL = QStringLiteral("Select TKType, TKBatch, TKDateU, StoreID, TKNo ");
        gSQL += QStringLiteral("   From TK_I ");
        gSQL += QStringLiteral("  Where TKdateU >= ") + QuotDate(dateB);
        gSQL += QStringLiteral("    And TKdateU <= ") + QuotDate(dateE);
        if (!uStore.isEmpty())
            gSQL += QStringLiteral("    And UStoreID = ") + QuotStr(c.txtUStoreID);
        gSQL += QStringLiteral("  Order by TKNo");
        QHash<QString, Runs> numbers;
        QString key;
        // each statement is read alone, as its rows arrive (the names are looked up between them)
        for (Recordset nos = ctx.cn->OpenStream(gSQL); !nos.EOF_(); nos.MoveNext()) {
            groupKey(key, nos.Text(0), nos.Text(1), nos.Text(2), nos.Text(3));
            auto group = numbers.find(key);
            if (group == numbers.end())
                group = numbers.emplace(key, Runs());
            group->add(TableCell(nos.Text(4)));
        }
        const QHash<QString, QString> names = ticketNames(*ctx.cn);

        gSQL = QStringLiteral(" Select h.TKType , h.tkBatch, i.TKDateU , h.TKCust , h.TKPrice , h.TKAmt , h.TKCount , h.storeid");
        gSQL += QStringLiteral("   From TK_I i left join TK_H h");
        gSQL += QStringLiteral("     on i.TKBatch = h.TKBatch");
        gSQL += QStringLiteral("    and i.TKType = h.TKType");
        gSQL += QStringLiteral("    and i.StoreID = h.StoreID");
        gSQL += QStringLiteral("  Where TKDateU Is Not Null");
        gSQL += criteria;
        gSQL += QStringLiteral(" And i.TKdateU >= ") + QuotDate(dateB);
        gSQL += QStringLiteral(" And i.TKdateU <= ") + QuotDate(dateE);
        gSQL += QStringLiteral("  Group by  h.TKType , h.tkBatch, i.TKDateU , h.TKCust, h.TKPrice , h.TKAmt , h.TKCount , h.storeid");
        gSQL += QStringLiteral("  Order by  h.storeid , h.tkBatch");

        // The store heading goes before the first row that is printed and
        // whenever the store changes; a skipped row (no batch row, a count of 0)
        // is no store of its own, so it prints no heading.
        // the tickets of no issue batch come after the groups, marked, with their redeeming store
        using T = DataTable::Type;
        r.pv->data.SetColumns({{QStringLiteral("售出店別"), T::Text}, {QStringLiteral("券別"), T::Text}, {QStringLiteral("券名"), T::Text},
                               {QStringLiteral("發行批次"), T::Text}, {QStringLiteral("回收日期"), T::Date}, {QStringLiteral("客戶名稱"), T::Text},
                               {QStringLiteral("券號"), T::Text}, {QStringLiteral("總數"), T::Integer}, {QStringLiteral("回收數"), T::Integer},
                               {QStringLiteral("面額"), T::Amount}, {QStringLiteral("回收額"), T::Amount}, {QStringLiteral("售價"), T::Amount},
                               {QStringLiteral("異常票券"), T::Text}, {QStringLiteral("回收店別"), T::Text}});
        std::optional<QString> store;
        double grandCount = 0, grandRedeemed = 0;
        const QString noRuns;
        QString row;
        // the columns by name, looked up on the first row: a period without groups reads none
        enum { Type, Batch, Day, Cust, Price, Amount, Count, Store, Fields };
        int at[Fields] = {-1};
        for (Recordset groups = ctx.cn->OpenStream(gSQL); !groups.EOF_(); groups.MoveNext()) {
            if (at[0] < 0) {
                const QString fields[Fields] = {QStringLiteral("TKType"), QStringLiteral("TKBatch"), QStringLiteral("TKDateU"),
                                                QStringLiteral("TKCust"), QStringLiteral("TKPrice"), QStringLiteral("TKAmt"),
                                                QStringLiteral("TKCount"), QStringLiteral("StoreID")};
                for (int f = 0; f < Fields; ++f)
                    at[f] = column(groups, fields[f]);
            }
            const double count = Val(groups.Text(at[Count]));
            if (count == 0)
                continue;
            // each field read once, for the page and the export
            const QString type = groups.Text(at[Type]);
            const QString batch = groups.Text(at[Batch]);
            const double price = Val(groups.Text(at[Price]));
            const double amount = Val(groups.Text(at[Amount]));
            const QString storeID = groups.Text(at[Store]);
            const QString dayText = groups.Text(at[Day]);
            const QString cust = groups.Text(at[Cust]);
            const QString name = names.value(type);
            const double perTicket = amount / count;
            groupKey(key, type, batch, dayText, storeID);
            const auto group = numbers.find(key);
            const QString &runs = group != numbers.end() ? group->runs() : noRuns;
            const long redeemed = group != numbers.end() ? group->count : 0;

            if (!store || *store != storeID) {
                store = storeID;
                p.SetTextAlign(PrintDocument::Align::Left);
                r.Heading(QStringLiteral("售出店別：") + TableCell(storeID));
                p.SetTextAlign(PrintDocument::Align::Center);
                r.Table(format, caption, QString(), false, QColor(Qt::yellow));
            }
            grandCount += count;
            grandRedeemed += redeemed;
            const QString countText = NumberText(count), redeemedText = QString::number(redeemed),
                          priceText = NumberText(price), valueText = NumberText(redeemed * price),
                          soldText = NumberText(redeemed * perTicket);
            const QString typeCell = TableCell(type), batchCell = TableCell(batch), custCell = TableCell(cust);
            const QString day = DayText(dayText, groups, QStringLiteral("TKDateU"), QStringLiteral("yyyy/mm/dd"));
            // the line in one string, its room kept from row to row
            row.resize(0);
            row.reserve(typeCell.size() + name.size() + batchCell.size() + day.size() + custCell.size() + runs.size() +
                        countText.size() + redeemedText.size() + priceText.size() + valueText.size() +
                        soldText.size() + 11);
            row.append(typeCell).append(u'|').append(name).append(u'|').append(batchCell).append(u'|');
            row.append(day).append(u'|').append(custCell).append(u'|').append(runs).append(u'|');
            row.append(countText).append(u'/').append(redeemedText).append(u'|').append(priceText).append(u'|');
            row.append(valueText).append(u'|').append(soldText).append(u';');
            r.Table(format, caption, row, true, QColor(Qt::yellow));
            r.pv->data.AddRow({storeID, type, name, batch, dayText, cust, runs, countText, redeemedText, priceText,
                               valueText, soldText});
        }
        r.Table(format, caption,
                QStringLiteral("|||||合計|") + NumberText(grandCount) + QStringLiteral("/") +
                    NumberText(grandRedeemed) + QStringLiteral("|||;"),
                true, QColor(Qt::yellow));

        // redeemed tickets of no issue batch
        gSQL = QStringLiteral("select i.tktype , i.tkbatch , i.tkdateu , i.tkno , i.tkprice , i.StoreID , i.UStoreID from tk_i i ");
        gSQL += QStringLiteral(" left join tk_h h ");
        gSQL += QStringLiteral(" on i.storeid = h.storeid and i.tkdates = h.tkdates and i.tkbatch = h.tkbatch");
        gSQL += QStringLiteral(" where TKDateU Is Not Null  ");
        gSQL += QStringLiteral(" And i.TKdateU >= ") + QuotDate(dateB);
        gSQL += QStringLiteral(" And i.TKdateU <= ") + QuotDate(dateE);
        gSQL += QStringLiteral(" and h.storeid is null ");
        // sorted after the period's index found the rows, not read in order from the number index over every ticket
        gSQL += QStringLiteral(" order by ") + gNoIndex + QStringLiteral("i.tkno ");
        Recordset odd = ctx.cn->OpenStream(gSQL);
        if (!odd.EOF_()) {
            const QString oddCaption = QStringLiteral("券別|券名|發行批次|回收日期|券號|面額|售出店別|回收店別;");
            const QString oddFormat = QStringLiteral("<550|<1700|<1150|<1150|<2100|>550|<1200|<1200;");
            r.SkipDown(200);
            p.SetTextAlign(PrintDocument::Align::Left);
            r.Heading(QStringLiteral("異常票券"));
            p.SetTextAlign(PrintDocument::Align::Center);
            r.Table(oddFormat, oddCaption, QString(), false, QColor(Qt::yellow));
            long count = 0;
            double sum = 0;
            for (; !odd.EOF_(); odd.MoveNext()) {
                const QString price = odd.Text(QStringLiteral("TKPrice"));
                r.Table(oddFormat, oddCaption,
                        odd.Cell(QStringLiteral("TKType")) + QStringLiteral("|") +
                            names.value(odd.Text(QStringLiteral("TKType"))) + QStringLiteral("|") +
                            odd.Cell(QStringLiteral("TKBatch")) + QStringLiteral("|") +
                            DayText(odd, QStringLiteral("TKDateU"), QStringLiteral("yyyy/MM/dd")) +
                            QStringLiteral("|") + odd.Cell(QStringLiteral("TKNo")) + QStringLiteral("|") +
                            TableCell(price) + QStringLiteral("|") + odd.Cell(QStringLiteral("StoreID")) +
                            QStringLiteral("|") + odd.Cell(QStringLiteral("UStoreID")) + QStringLiteral(";"),
                        true, QColor(Qt::yellow));
                r.pv->data.AddRow({odd.Text(QStringLiteral("StoreID")), odd.Text(QStringLiteral("TKType")),
                                   names.value(odd.Text(QStringLiteral("TKType"))), odd.Text(QStringLiteral("TKBatch")),
                                   odd.Text(QStringLiteral("TKDateU")), QString(), odd.Text(QStringLiteral("TKNo")), QString(),
                                   QStringLiteral("1"), price, price, QString(), QStringLiteral("是"), odd.Text(QStringLiteral("UStoreID"))});
                ++count;
                sum += Val(price);
            }
            p.SetTextAlign(PrintDocument::Align::Left);
            r.Line(QStringLiteral("異常票券張數:") + QString::number(count) + QStringLiteral("/ 總面額:") + NumberText(sum));
        }
        r.Finish();
    });
}
