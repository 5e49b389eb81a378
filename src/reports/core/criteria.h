#pragma once
// What a report, a query, the generation or the bank file is asked for: the
// criteria fields' texts, named as the window's fields are. The window fills
// them from its fields; the batch runner from --field and --period, without a
// window. One table describes every field (its page, how much it holds,
// whether a picker fills it), and the checks a field makes when the user
// leaves it are written once, on these texts.
#include <QDate>
#include <QString>
#include <array>
#include <vector>

struct ReportCriteria {
    // 統計報表 (also the bank file)
    QString textDateB, textDateE, txtPrinter, txtTKType, txtTKTypeName, txtTKNoB, txtTKNoE, txtTKDateS, txtTKDateSE,
        txtTKValidDate, txtTKValidDateE, txtTKBatch, txtTKCust, txtStoreID, txtStoreIDName, txtUStoreID, txtUStoreIDName;
    // 票券記錄查詢
    QString txtTKType2, txtTKTypeName2, txtTKNo;
    // 分店回收統計
    QString txtCUDateB, txtCUDateE, txtUStoreID2, txtUStoreID2Name, txtChkTKCount;
    // 特殊報表
    QString txtMonthB, txtMonthE, txtUStoreID3, txtUStoreID3Name, txtEndDate;
    std::array<QString, 5> txtDayRange;
    // 設定
    QString textTKBatch, txtUStoreID4, txtUStoreID4Name;
};

// The pages of the main window, in tab order, and their names.
enum class CriteriaPage { Reports, Queries, Checks, Monthly, Settings };
QString PageName(CriteriaPage page);

struct CriteriaField {
    QString name;            // the field's name: "textDateB", "txtDayRange(0)"
    CriteriaPage page;
    int maxLength;           // what the field holds
    bool pickerFilled;       // read-only: a picker (or a check) fills it; a run takes a value as given
    QString &(*text)(ReportCriteria &);
};
// Every criteria field, in the order of the pages.
const std::vector<CriteriaField> &CriteriaFields();
// The field of that name, nullptr when there is none.
const CriteriaField *FindCriteriaField(const QString &name);
inline const QString &FieldText(const ReportCriteria &c, const CriteriaField &f)
{
    return f.text(const_cast<ReportCriteria &>(c));
}

// ---- the checks on leaving a field ----

// The message of a refusal, "" when accepted.
QString MonthRefusal(const QString &text);      // txtMonthB, txtMonthE
QString DayRangeRefusal(const QString &text);   // txtDayRange(i)
// txtEndDate: a date is rewritten as YYYY/MM/DD in text.
QString EndDateRefusal(QString &text);
// The day ranges must grow from one filled field to the next (empty ones and
// those of no days are skipped), or the ranges overlap and a ticket counts
// twice: the refusal of field i against the filled field before it,
// "區間(i+1)須大於區間(p+1)"; "" when in order. RangesRefusal checks all five
// and tells the first field refused (-1 none).
QString DayRangeOrderRefusal(const std::array<QString, 5> &texts, int i);
QString RangesRefusal(const std::array<QString, 5> &texts, int *field = nullptr);
// A cut-off date before the first day of the start month would count
// negative days: its refusal, "" when in order or when either text is no
// date or month (their own checks tell that).
QString CutoffRefusal(const QString &endText, const QString &monthB);

// The name box beside a selling or redeeming unit's code shows the unit's
// name, or UnknownUnit for a code no unit has (the report still runs: an
// unknown code is a valid criterion).
inline const QString UnknownUnit = QStringLiteral("查無此單位");
// The unit fields and their name boxes: txtStoreID, txtUStoreID, txtUStoreID2,
// txtUStoreID3, txtUStoreID4.
QString *UnitNameOf(ReportCriteria &c, const QString &field);
// The name of the unit a code names (a "TKSaleDept" code, else a store), or
// UnknownUnit; "" for an empty code or without a database.
QString UnitName(const QString &code);

// A ticket type typed by hand is looked up as a unit code is: its name goes
// beside it, or UnknownTKType for a code no "TKType" list holds.
inline const QString UnknownTKType = QStringLiteral("查無此券別");
// The name of a ticket type code, UnknownTKType when none; "" for an empty
// code or without a database.
QString TKTypeName(const QString &code);
// A batch typed by hand: UnknownBatch when no issue batch has that number.
inline const QString UnknownBatch = QStringLiteral("查無此批號");
// The name box a code field's check fills (units and ticket types), nullptr
// when it has none; NameFieldOf names that box's field ("" none).
QString *CodeNameOf(ReportCriteria &c, const QString &field);
QString NameFieldOf(const QString &field);

// The check `field` makes when the user leaves it, on the criteria, with the
// same effects (txtEndDate rewritten, a ticket type's name emptied, a unit's
// name looked up): the refusal's message, "" when accepted or when the field
// makes no check. Throws what a lookup throws.
QString FieldRefusal(ReportCriteria &c, const QString &field);
// The label a failure inside a field's check is recorded under: the window's
// and the runner's error records name the same routine.
QString FieldCheckLabel(const QString &field);
// What a field's check left for the user to see ("" none): UnknownUnit for a
// unit code nobody knows, UnknownTKType for a ticket type, UnknownBatch for a
// batch number.
QString FieldNotice(const ReportCriteria &c, const QString &field);

// The period fields a report reads, checked before it runs: a field that
// holds text that is not a date (or nothing, where the report needs both
// ends) stops it with "<field>:日期格式錯誤". Empty ends stay open for the
// reports that take them so.
enum class PeriodEnds { Required, MayBeEmpty };
// The name a period field goes by in that message, after the label the
// window shows it under: "統計日期(起)", "統計日期(迄)"; "" for other fields.
QString PeriodFieldLabel(const QString &field);
// The message of that check for one field's text, "" when accepted.
QString PeriodDateRefusal(const QString &fieldLabel, const QString &text, PeriodEnds ends);

// The line a report prints under its period naming what else it was asked
// for: each given criterion of `fields` with its label, its code and what the
// code names ("回收單位: 001 台北中山店　券別: G100 百元禮券"); a range as
// "from-to". "" when none of them is given, so that a chain-wide report
// never looks like one store's and one store's never like the chain's.
QString CriteriaLine(const ReportCriteria &c, const QStringList &fields);

// The criteria as the window opens on `today`: the month in the period
// fields, and at a store (not headquarters) the store's own code in its
// redeeming-store fields, with its name.
ReportCriteria OpeningCriteria(const QDate &today);
