// A recursive-descent reader of filter expressions that writes the server condition as it goes.
#include "filter_expression.h"

#include <QRegularExpression>

#include "platform/core/bound_names.h"
#include "platform/core/database.h"
#include "platform/core/table.h"
#include "suite/tables.h"

namespace ocpstd {

namespace {

/// One operand as written in the condition, and what it is.
struct Operand {
    QString sql;
    bool dateColumn = false;
    int value = -1;  ///< index of its bound value when it is one
};

// Each grammar level calls the next, from OR through AND, NOT and comparison to term, so AND binds
// tighter than OR. pos_ moves through the text, literals go into values_ and leave a ? in the SQL,
// and the first failure stays in error_ and ends the loops. Nothing is reset, so a Reader serves
// for one text. For example, OCP.VIA = 'A' becomes OCP.VIA = ? with the single value A.
class Reader {
public:
    explicit Reader(const QString& text) : text_(text) {}

    Condition read() {
        Condition c;
        Operand e = orExpression();
        skipBlanks();
        // Text left after a complete expression is an error. A comparison takes one operator, so
        // in 1 = 2 = 3 the second = is reported here.
        if (error_.isEmpty() && pos_ < text_.size())
            fail(QStringLiteral("sobra texto en la posición %1").arg(pos_ + 1));
        // The SQL read so far is handed over even after a failure, so a caller must test error
        // before using it.
        c.sql = e.sql;
        c.values = values_;
        c.error = error_;
        return c;
    }

    QString column(const QString& name, bool* date) {
        const norva::TableDef& def = suite::OCPTable::definition();
        // OCP:VIA and OCP.VIA name the same column. The result is spelled from the table model,
        // not from the filter's text, and is empty for another table or an unknown column.
        const qsizetype split = name.indexOf(QRegularExpression(QStringLiteral("[:.]")));
        if (split <= 0 || name.left(split).compare(def.name, Qt::CaseInsensitive) != 0) return {};
        const int index = def.columnIndex(name.mid(split + 1));
        if (index < 0) return {};
        const norva::ColumnDef& col = def.columns[static_cast<size_t>(index)];
        if (date) *date = col.type == norva::ColumnType::Date;
        return def.name + QLatin1Char('.') + col.name;
    }

private:
    void fail(const QString& why) {
        // Only the first reason is kept, since later ones are usually consequences of it.
        if (error_.isEmpty()) error_ = why;
    }
    void skipBlanks() {
        while (pos_ < text_.size() && text_[pos_].isSpace()) ++pos_;
    }
    bool word(const char* w) {
        skipBlanks();
        const QString expected = QString::fromLatin1(w);
        if (text_.mid(pos_, expected.size()).compare(expected, Qt::CaseInsensitive) != 0)
            return false;
        const qsizetype end = pos_ + expected.size();
        // The keyword must end here; otherwise a name such as ORDEN would be read as OR followed
        // by DEN.
        if (end < text_.size() && (text_[end].isLetterOrNumber() || text_[end] == '_'))
            return false;
        pos_ = end;
        return true;
    }
    bool symbol(const QString& s) {
        skipBlanks();
        if (text_.mid(pos_, s.size()) != s) return false;
        pos_ += s.size();
        return true;
    }
    Operand bind(const QVariant& v) {
        // Values are appended in the order their ? marks are written, left to right. This order
        // must hold, because the marks carry no number or name.
        values_ << v;
        return {QStringLiteral("?"), false, static_cast<int>(values_.size()) - 1};
    }

    Operand orExpression() {
        Operand left = andExpression();
        while (error_.isEmpty() && word("OR")) {
            const Operand right = andExpression();
            left.sql = left.sql + QStringLiteral(" OR ") + right.sql;
            // A joined expression is no longer a single column or value, so dateSide must not
            // treat it as one.
            left.dateColumn = false;
            left.value = -1;
        }
        return left;
    }
    Operand andExpression() {
        Operand left = notExpression();
        while (error_.isEmpty() && word("AND")) {
            const Operand right = notExpression();
            left.sql = left.sql + QStringLiteral(" AND ") + right.sql;
            left.dateColumn = false;
            left.value = -1;
        }
        return left;
    }
    Operand notExpression() {
        if (word("NOT") || symbol(QStringLiteral("~"))) {
            // NOT covers one comparison only: NOT 1 = 2 AND 3 = 3 becomes NOT (? = ?) AND ? = ?.
            const Operand inner = comparison();
            return {QStringLiteral("NOT (") + inner.sql + QLatin1Char(')')};
        }
        return comparison();
    }
    Operand comparison() {
        Operand left = term();
        // The two-character operators must come first, or <= would be taken as < and its = would
        // be left where a term is expected.
        static const QStringList ops = {"<>", "~=", "<=", ">=", "=", "<", ">"};
        for (const QString& op : ops) {
            if (!symbol(op)) continue;
            Operand right = term();
            // A date column compared with a day number compares as a date.
            dateSide(left, right);
            // Tried the other way round as well, so '80000' <= OCP.F_EMISION is also compared as a
            // date.
            dateSide(right, left);
            const QString sqlOp = op == QLatin1String("~=") ? QStringLiteral("<>") : op;
            return {left.sql + QLatin1Char(' ') + sqlOp + QLatin1Char(' ') + right.sql};
        }
        return left;
    }
    void dateSide(const Operand& column, const Operand& value) {
        if (!column.dateColumn || value.value < 0) return;
        QVariant& v = values_[value.value];
        bool number = false;
        const int day = v.toString().trimmed().toInt(&number);
        if (!number) {
            fail(QStringLiteral("una fecha se compara con un número de día: %1").arg(v.toString()));
            return;
        }
        // The value is replaced in place and its ? stays where it is. The quoted '80000' that
        // appendFormatCriteria writes for a date thus becomes the dialect's value for that day.
        v = norva::Database::dialect().dayToSql(day);
    }
    Operand term() {
        skipBlanks();
        if (!error_.isEmpty() || pos_ >= text_.size()) {
            fail(QStringLiteral("falta un término al final"));
            return {};
        }
        if (symbol(QStringLiteral("("))) {
            const Operand inner = orExpression();
            if (!symbol(QStringLiteral(")"))) fail(QStringLiteral("falta un paréntesis de cierre"));
            // Parentheses keep the date mark and value index, so ('80000') still converts beside a
            // date column; the function results below drop both.
            return {QLatin1Char('(') + inner.sql + QLatin1Char(')'), inner.dateColumn, inner.value};
        }
        for (const auto& [name, sqlName] :
             {std::pair{"UPPER", "UPPER"}, std::pair{"CLIP", "RTRIM"}}) {
            const qsizetype start = pos_;
            if (word(name) && symbol(QStringLiteral("("))) {
                const Operand inner = orExpression();
                if (!symbol(QStringLiteral(")")))
                    fail(QStringLiteral("falta un paréntesis de cierre"));
                return {QString::fromLatin1(sqlName) + QLatin1Char('(') + inner.sql +
                        QLatin1Char(')')};
            }
            // UPPER or CLIP without an opening parenthesis is not a call, so reading goes back to
            // try the word as a plain name.
            pos_ = start;
        }
        const QChar c = text_[pos_];
        if (c == '\'') {
            QString literal;
            ++pos_;
            while (true) {
                if (pos_ >= text_.size()) {
                    fail(QStringLiteral("falta el apóstrofo de cierre"));
                    return {};
                }
                if (text_[pos_] == '\'') {
                    // Two apostrophes stand for one and do not end the literal: 'A''B' binds A'B,
                    // undoing the doubling done by appendFormatCriteria.
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                        literal += '\'';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                literal += text_[pos_++];
            }
            return bind(literal);
        }
        if (c.isDigit() || c == '-' || c == '.') {
            const qsizetype start = pos_++;
            while (pos_ < text_.size() && (text_[pos_].isDigit() || text_[pos_] == '.')) ++pos_;
            bool ok = false;
            const double number = text_.mid(start, pos_ - start).toDouble(&ok);
            if (!ok) fail(QStringLiteral("número no válido en la posición %1").arg(start + 1));
            return bind(number);
        }
        if (c.isLetter() || c == '_') {
            const qsizetype start = pos_;
            while (pos_ < text_.size() && (text_[pos_].isLetterOrNumber() || text_[pos_] == '_' ||
                                           text_[pos_] == ':' || text_[pos_] == '.'))
                ++pos_;
            const QString name = text_.mid(start, pos_ - start);
            bool date = false;
            // Columns are tried before bound names, so a column of the order table wins over a
            // bound name spelled alike. A bound name's value enters as a parameter, not as SQL
            // text.
            const QString col = column(name, &date);
            if (!col.isEmpty()) return {col, date};
            if (norva::isBound(name)) return bind(norva::boundValue(name));
            fail(QStringLiteral("nombre desconocido: %1").arg(name));
            return {};
        }
        fail(QStringLiteral("carácter inesperado en la posición %1: %2").arg(pos_ + 1).arg(c));
        return {};
    }

    QString text_;
    qsizetype pos_ = 0;
    QVariantList values_;
    QString error_;
};

}  // namespace

Condition translateFilter(const QString& filter) {
    // A blank filter still has to give a complete condition, so it becomes one that is true for
    // every row.
    if (filter.trimmed().isEmpty()) return {QStringLiteral("1 = 1"), {}, {}};
    return Reader(filter).read();
}

Condition translateOrder(const QString& order) {
    Condition c;
    Reader names(order);
    QStringList parts;
    // Empty items are skipped, which allows the leading comma of appendFormatCriteria: ",OCP.VIA"
    // gives "OCP.VIA, OCP.CNSOCP". Each item must be a bare column name, so one followed by DESC
    // is refused.
    for (const QString& item : order.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString col = names.column(item.trimmed(), nullptr);
        if (col.isEmpty()) {
            c.error =
                QStringLiteral("el orden nombra un campo desconocido: %1").arg(item.trimmed());
            return c;
        }
        // A repeated column adds nothing to the order, so only its first place counts.
        if (!parts.contains(col)) parts << col;
    }
    // Added last unless already named, so rows equal in the other fields are still ordered by it.
    if (!parts.contains(QStringLiteral("OCP.CNSOCP"))) parts << QStringLiteral("OCP.CNSOCP");
    c.sql = parts.join(QStringLiteral(", "));
    return c;
}

}  // namespace ocpstd
