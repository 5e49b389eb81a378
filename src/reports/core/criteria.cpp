/*
 * Defines the criteria fields of every page and the checks and lookups run on them. CriteriaFields
 * ties each field name to its page, length limit, picker flag and an accessor for the matching
 * ReportCriteria member, and the other functions find fields through it by name. The *Refusal
 * functions return an empty string to accept and a message to refuse; EndDateRefusal also rewrites
 * its text. FieldRefusal dispatches by field name and, for code fields, fills the name member
 * through UnitNameOf/CodeNameOf from lookups on gCN. FieldNotice later reads that name back.
 * CriteriaLine and OpeningCriteria build the printed criteria line and a window's starting values.
 */
#include "reports/core/criteria.h"
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "base/globals.h"
#include <cmath>

// The array is indexed by the enum's integer value, so its order must follow CriteriaPage's
// declaration order.
QString PageName(CriteriaPage page)
{
    static const char16_t *const names[] = {u"統計報表", u"票券記錄查詢", u"分店回收統計", u"特殊報表", u"設定"};
    return QString::fromUtf16(names[int(page)]);
}

namespace {
constexpr int Unlimited = 32767;   // a line edit's own limit

// #member makes each field's name the member's own name, which FindCriteriaField and the name
// comparisons below rely on. The accessor returns a reference, so text(c) can also be assigned, as
// OpeningCriteria does.
#define FIELD(page, member, maxLength, picker) \
    CriteriaField { QStringLiteral(#member), CriteriaPage::page, maxLength, picker, [](ReportCriteria &c) -> QString & { return c.member; } }
// Builds "txtDayRange(i)", the same text FieldRefusal forms with arg(i) to find the range's index.
#define RANGE(i) \
    CriteriaField { QStringLiteral("txtDayRange(" #i ")"), CriteriaPage::Monthly, Unlimited, false, [](ReportCriteria &c) -> QString & { return c.txtDayRange[i]; } }
} // namespace

const std::vector<CriteriaField> &CriteriaFields()
{
    // RunCriteria lists filled fields in this order. The two month fields are limited to the six
    // characters of YYYYMM.
    static const std::vector<CriteriaField> fields = {
        FIELD(Reports, textDateB, Unlimited, false), FIELD(Reports, textDateE, Unlimited, false),
        FIELD(Reports, txtPrinter, Unlimited, true), FIELD(Reports, txtTKType, Unlimited, false),
        FIELD(Reports, txtTKTypeName, Unlimited, false), FIELD(Reports, txtTKNoB, Unlimited, false),
        FIELD(Reports, txtTKNoE, Unlimited, false), FIELD(Reports, txtTKDateS, Unlimited, false),
        FIELD(Reports, txtTKDateSE, Unlimited, false), FIELD(Reports, txtTKValidDate, Unlimited, false),
        FIELD(Reports, txtTKValidDateE, Unlimited, false), FIELD(Reports, txtTKBatch, Unlimited, false),
        FIELD(Reports, txtTKCust, Unlimited, false), FIELD(Reports, txtStoreID, Unlimited, false),
        FIELD(Reports, txtUStoreID, Unlimited, false), FIELD(Reports, txtStoreIDName, Unlimited, true),
        FIELD(Reports, txtUStoreIDName, Unlimited, true),
        FIELD(Queries, txtTKType2, Unlimited, false), FIELD(Queries, txtTKTypeName2, Unlimited, true),
        FIELD(Queries, txtTKNo, Unlimited, false),
        FIELD(Checks, txtCUDateB, Unlimited, false), FIELD(Checks, txtCUDateE, Unlimited, false),
        FIELD(Checks, txtUStoreID2, Unlimited, false), FIELD(Checks, txtUStoreID2Name, Unlimited, true),
        FIELD(Checks, txtChkTKCount, Unlimited, false),
        FIELD(Monthly, txtMonthB, 6, false), FIELD(Monthly, txtMonthE, 6, false), FIELD(Monthly, txtUStoreID3, Unlimited, false),
        FIELD(Monthly, txtUStoreID3Name, Unlimited, true),
        FIELD(Monthly, txtEndDate, Unlimited, false), RANGE(0), RANGE(1), RANGE(2), RANGE(3), RANGE(4),
        FIELD(Settings, textTKBatch, Unlimited, false), FIELD(Settings, txtUStoreID4, Unlimited, false),
        FIELD(Settings, txtUStoreID4Name, Unlimited, true),
    };
    return fields;
}

// Returns nullptr on an unknown name. Every caller in this file dereferences the result, so names
// passed in must be ones listed above.
const CriteriaField *FindCriteriaField(const QString &name)
{
    for (const CriteriaField &f : CriteriaFields())
        if (f.name == name)
            return &f;
    return nullptr;
}

// Blank is accepted, so an unset month passes. "20241" is refused for its length. "202413" passes
// the length test but its last two digits give 13, so it is refused as out of 1-12.
QString MonthRefusal(const QString &text)
{
    const QString t = TrimBlanks(text);
    if (t.isEmpty())
        return {};
    if (!IsNumeric(t) || t.size() != 6)
        return QStringLiteral("必須為六碼數字(YYYYMM)");
    const double month = Val(QStringView(t).right(2));
    if (month < 1 || month > 12)
        return QStringLiteral("月份必須在1-12之間");
    return {};
}

QString DayRangeRefusal(const QString &text)
{
    if (text.isEmpty() || IsNumeric(TrimBlanks(text)))
        return {};
    return QStringLiteral("天數必需為數字");
}

// Takes the text by reference and rewrites an accepted date in YYYY/MM/DD form. The caller's field
// therefore changes even though nothing is refused.
QString EndDateRefusal(QString &text)
{
    if (TrimBlanks(text).isEmpty())
        return {};
    if (!IsDate(text))
        return QStringLiteral("統計截止日期必需為日期格式");
    text = Format(QVariant(ParseDate(text).date()), QStringLiteral("YYYY/MM/DD"));
    return {};
}

// Only a range whose floored value is positive is checked, against the nearest earlier positive
// range only. For {"30","","20"} at i = 2, range 1 is skipped, and 20 <= 30 gives "區間(3)須大於區間(1)".
QString DayRangeOrderRefusal(const std::array<QString, 5> &texts, int i)
{
    auto days = [&](int k) { return std::floor(Val(texts[size_t(k)])); };
    if (days(i) <= 0)
        return {};
    for (int p = i - 1; p >= 0; --p) {
        if (days(p) <= 0)
            continue;
        if (days(i) <= days(p))
            return QStringLiteral("區間(%1)須大於區間(%2)").arg(i + 1).arg(p + 1);
        return {};
    }
    return {};
}

// Returns the first range out of order and stores its index in *field, or -1 when all pass; field
// may be null.
QString RangesRefusal(const std::array<QString, 5> &texts, int *field)
{
    for (int i = 0; i < int(texts.size()); ++i) {
        const QString refusal = DayRangeOrderRefusal(texts, i);
        if (!refusal.isEmpty()) {
            if (field)
                *field = i;
            return refusal;
        }
    }
    if (field)
        *field = -1;
    return {};
}

// Leaves the checking of a bad month or end date to MonthRefusal and EndDateRefusal, so only a
// well-formed pair can be refused here. For example, month "202403" with an end date in February
// is compared with the first of March, and the message names that day.
QString CutoffRefusal(const QString &endText, const QString &monthB)
{
    const QString month = TrimBlanks(monthB);
    if (month.isEmpty() || !MonthRefusal(month).isEmpty() || !IsDate(endText))
        return {};
    const QDate first(int(Val(QStringView(month).left(4))), int(Val(QStringView(month).right(2))), 1);
    if (!first.isValid() || ParseDate(endText).date() >= first)
        return {};
    return QStringLiteral("回收截止日期不可早於起始月份的第一天(") + Format(QVariant(first), QStringLiteral("YYYY/MM/DD")) +
           QStringLiteral(")");
}

QString PeriodFieldLabel(const QString &field)
{
    // both pages label their period "統計日期:" ... "-至-"
    if (field == QLatin1String("textDateB") || field == QLatin1String("txtCUDateB"))
        return QStringLiteral("統計日期(起)");
    if (field == QLatin1String("textDateE") || field == QLatin1String("txtCUDateE"))
        return QStringLiteral("統計日期(迄)");
    return {};
}

// Blank text is accepted only under MayBeEmpty, and any other text must be a date. Blank under
// Required therefore gives "<label>:日期格式錯誤" just as bad text does.
QString PeriodDateRefusal(const QString &fieldLabel, const QString &text, PeriodEnds ends)
{
    const QString t = TrimBlanks(text);
    if (t.isEmpty() ? ends == PeriodEnds::MayBeEmpty : IsDate(t))
        return {};
    return fieldLabel + QStringLiteral(":日期格式錯誤");
}

namespace {
// The unit a code names, where the pickers find units: a "TKSaleDept" code,
// else a store. False when neither knows it.
bool FindUnit(const QString &code, QString &name)
{
    // Each table is used only when it exists. A code found under TKSALEDEPT in any letter case
    // wins over a store with the same code, and name is written only on success.
    if (gCN.FirstMissingTable({QStringLiteral("xxCODE")}).isEmpty()) {
        Recordset rs = gCN.OpenRecordset(QStringLiteral("Select Dscp From xxCode Where upper(CodeType) = 'TKSALEDEPT' ") +
                                         QStringLiteral(" And Code = ") + QuotStr(code));
        if (!rs.EOF_()) {
            name = rs.Text(QStringLiteral("Dscp"));
            return true;
        }
    }
    if (gCN.FirstMissingTable({QStringLiteral("Store")}).isEmpty()) {
        Recordset rs = gCN.OpenRecordset(QStringLiteral("Select StoreName From Store Where StoreID = ") + QuotStr(code));
        if (!rs.EOF_()) {
            name = rs.Text(QStringLiteral("StoreName"));
            return true;
        }
    }
    return false;
}

// The description of a code in xxCODE (ticket types), "" when it has none.
QString CodeName(const QString &codeTypePrefix, const QString &code)
{
    // The Like prefix can match several code types. Order By CodeType makes the first in that
    // order supply the description.
    if (!gCN.IsOpen() || !gCN.FirstMissingTable({QStringLiteral("xxCODE")}).isEmpty())
        return {};
    Recordset rs = gCN.OpenRecordset(QStringLiteral("Select Dscp From xxCODE Where CodeType Like ") +
                                     QuotStr(codeTypePrefix + QStringLiteral("%")) + QStringLiteral(" And Code = ") + QuotRead(code) +
                                     QStringLiteral(" Order By CodeType"));
    return rs.EOF_() ? QString() : rs.Text(QStringLiteral("Dscp"));
}

QString CustomerName(const QString &code)
{
    if (!gCN.IsOpen() || !gCN.FirstMissingTable({QStringLiteral("CUST")}).isEmpty())
        return {};
    Recordset rs = gCN.OpenRecordset(QStringLiteral("Select CustName From CUST Where CustNo = ") + QuotRead(code));
    return rs.EOF_() ? QString() : rs.Text(QStringLiteral("CustName"));
}
} // namespace

// Each unit code field with its name member, shared by the name filler below and FieldNotice.
// Other fields get nullptr.
QString *UnitNameOf(ReportCriteria &c, const QString &field)
{
    if (field == QLatin1String("txtStoreID"))
        return &c.txtStoreIDName;
    if (field == QLatin1String("txtUStoreID"))
        return &c.txtUStoreIDName;
    if (field == QLatin1String("txtUStoreID2"))
        return &c.txtUStoreID2Name;
    if (field == QLatin1String("txtUStoreID3"))
        return &c.txtUStoreID3Name;
    if (field == QLatin1String("txtUStoreID4"))
        return &c.txtUStoreID4Name;
    return nullptr;
}

QString *CodeNameOf(ReportCriteria &c, const QString &field)
{
    if (field == QLatin1String("txtTKType"))
        return &c.txtTKTypeName;
    if (field == QLatin1String("txtTKType2"))
        return &c.txtTKTypeName2;
    return UnitNameOf(c, field);
}

// The default ReportCriteria only lets CodeNameOf answer whether the field has a name member.
// txtTKType2 is handled first because its name field is txtTKTypeName2, not field + "Name".
QString NameFieldOf(const QString &field)
{
    ReportCriteria c;
    if (field == QLatin1String("txtTKType2"))
        return QStringLiteral("txtTKTypeName2");
    return CodeNameOf(c, field) ? field + QStringLiteral("Name") : QString();
}

// An open connection whose lookup finds nothing, including a missing xxCODE where CodeName returns
// "", gives UnknownTKType, not an empty name.
QString TKTypeName(const QString &code)
{
    const QString trimmed = TrimBlanks(code);
    if (trimmed.isEmpty() || !gCN.IsOpen())
        return {};
    const QString name = CodeName(QStringLiteral("TKType"), trimmed);
    return name.isEmpty() ? UnknownTKType : name;
}

namespace {
bool BatchKnown(const QString &batch)
{
    // Without a connection or TK_H, every batch counts as known, so FieldNotice shows no warning.
    if (!gCN.IsOpen() || !gCN.FirstMissingTable({QStringLiteral("TK_H")}).isEmpty())
        return true;
    Recordset rs = gCN.OpenRecordset(QStringLiteral("select count(*) from TK_H where TKBatch = ") + QuotStr(batch));
    return Val(rs.Text(0)) > 0;
}
} // namespace

// Blank code or no connection gives "". Otherwise, a code that neither xxCODE nor Store names,
// including when both tables are missing, gives UnknownUnit.
QString UnitName(const QString &code)
{
    const QString trimmed = TrimBlanks(code);
    QString name;
    if (!trimmed.isEmpty() && gCN.IsOpen() && !FindUnit(trimmed, name))
        return UnknownUnit;
    return name;
}

// Only months, the end date and day ranges can be refused. Code fields always return "" and only
// refresh their name member.
QString FieldRefusal(ReportCriteria &c, const QString &field)
{
    if (field == QLatin1String("txtMonthB") || field == QLatin1String("txtMonthE"))
        return MonthRefusal(FindCriteriaField(field)->text(c));
    if (field == QLatin1String("txtEndDate")) {
        // The end date is normalised first, so CutoffRefusal compares the rewritten text with
        // txtMonthB.
        const QString refusal = EndDateRefusal(c.txtEndDate);
        return refusal.isEmpty() ? CutoffRefusal(c.txtEndDate, c.txtMonthB) : refusal;
    }
    for (int i = 0; i < int(c.txtDayRange.size()); ++i)
        if (field == QStringLiteral("txtDayRange(%1)").arg(i)) {
            const QString refusal = DayRangeRefusal(c.txtDayRange[size_t(i)]);
            // A range is checked only against earlier ranges, so an earlier range changed later is
            // not rechecked against it here.
            return refusal.isEmpty() ? DayRangeOrderRefusal(c.txtDayRange, i) : refusal;
        }
    // a code typed by hand is looked up as a picked one would be; a type's
    // name goes with its code, also when the code is emptied
    if (field == QLatin1String("txtTKType") || field == QLatin1String("txtTKType2")) {
        // without a database a name already there is left as it is
        const QString &code = FindCriteriaField(field)->text(c);
        // An emptied type code clears its name even without a database, since TKTypeName returns
        // "" for blank text.
        if (TrimBlanks(code).isEmpty() || gCN.IsOpen())
            *CodeNameOf(c, field) = TKTypeName(code);
    }
    else if (QString *name = UnitNameOf(c, field))
        *name = UnitName(FindCriteriaField(field)->text(c));
    return {};
}

QString FieldCheckLabel(const QString &field)
{
    // All five day ranges share one label.
    return field.startsWith(QLatin1String("txtDayRange")) ? QStringLiteral("fmQS412_txtDayRange_Validate")
                                                          : QStringLiteral("fmQS412_%1_Validate").arg(field);
}

QString FieldNotice(const ReportCriteria &c, const QString &field)
{
    if (field == QLatin1String("txtTKBatch") || field == QLatin1String("textTKBatch")) {
        const QString batch = TrimBlanks(FindCriteriaField(field)->text(const_cast<ReportCriteria &>(c)));
        return batch.isEmpty() || BatchKnown(batch) ? QString() : UnknownBatch;
    }
    // Reads the name member FieldRefusal wrote, so it reflects the last refusal check run on that
    // field. The const_cast only serves the non-const accessors; nothing is written.
    const QString *name = CodeNameOf(const_cast<ReportCriteria &>(c), field);
    return name && (*name == UnknownUnit || *name == UnknownTKType) ? *name : QString();
}


QString CriteriaLine(const ReportCriteria &c, const QStringList &fields)
{
    struct Named {
        const char *field, *end;   // a range's last field, or nullptr
        const char16_t *label;
        QString (*name)(const QString &);
    };
    // Parts follow this array's order, not the order of the fields passed in. A range prints as
    // "start-end".
    static const Named known[] = {
        {"txtTKType", nullptr, u"券別", TKTypeName},
        {"txtTKNoB", "txtTKNoE", u"券號", nullptr},
        {"txtTKDateS", "txtTKDateSE", u"發行日", nullptr},
        {"txtTKValidDate", "txtTKValidDateE", u"有效期", nullptr},
        {"txtTKBatch", nullptr, u"批號", nullptr},
        {"txtTKCust", nullptr, u"客戶", CustomerName},
        {"txtStoreID", nullptr, u"售出單位", UnitName},
        {"txtUStoreID", nullptr, u"回收單位", UnitName},
        {"txtUStoreID2", nullptr, u"回收分店", UnitName},
        {"txtUStoreID3", nullptr, u"分店別", UnitName},
    };
    QStringList parts;
    for (const Named &k : known) {
        if (!fields.contains(QLatin1String(k.field)))
            continue;
        const QString code = FieldText(c, *FindCriteriaField(QLatin1String(k.field))).trimmed();
        if (code.isEmpty())
            continue;
        QString part = QString::fromUtf16(k.label) + QStringLiteral(": ") + code;
        if (k.end)
            part += QStringLiteral("-") + FieldText(c, *FindCriteriaField(QLatin1String(k.end))).trimmed();
        // The name is looked up again here, not taken from the name member, so the printed line
        // never carries a name that was typed in.
        if (k.name)
            // a code nothing names prints as itself: the paper is no place for the window's warning
            if (const QString name = k.name(code); !name.isEmpty() && name != UnknownUnit && name != UnknownTKType)
                part += QStringLiteral(" ") + name;
        parts << part;
    }
    // Joined by the ideographic space U+3000.
    return parts.join(QStringLiteral("\u3000"));
}

ReportCriteria OpeningCriteria(const QDate &today)
{
    ReportCriteria c;
    // The period runs from the first of today's month to the day before the first of next month,
    // and the Checks page gets the same period.
    const QDate first(today.year(), today.month(), 1);
    c.textDateB = Format(first, QStringLiteral("YYYY/MM/DD"));
    c.textDateE = ShortDate(first.addMonths(1).addDays(-1));
    c.txtCUDateB = c.textDateB;
    c.txtCUDateE = c.textDateE;
    // Unless gAPID is "ZHQ", both recall-unit fields start as gStoreID, and FieldRefusal fills
    // their names as a typed code would.
    if (gAPID != QLatin1String("ZHQ"))
        for (const char *field : {"txtUStoreID", "txtUStoreID2"}) {
            FindCriteriaField(QLatin1String(field))->text(c) = gStoreID;
            FieldRefusal(c, QLatin1String(field));
        }
    return c;
}
