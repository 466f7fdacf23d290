#pragma once

// The symbol names a set of source files draws, read from the files
// themselves (below HALVANA_TEST_SOURCE_DIR), so that a test over them also
// sees a name added tomorrow: every text literal in the first argument of a
// call to one of `functions`, and in the value of one of `properties`.

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdlib>

namespace HalvanaTest {

namespace SymbolNamesDetail {

// The text literals ("…" or '…') in `text`.
inline QStringList literals(QStringView text)
{
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)"|'((?:[^'\\]|\\.)*)')re"));
    QStringList found;
    for (auto it = literal.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        found << (m.hasCaptured(1) ? m.captured(1) : m.captured(2));
    }
    return found;
}

// From the opening parenthesis at `open`: the first argument, up to the first
// comma or closing parenthesis outside brackets and literals.
inline QStringView firstArgument(const QString& source, qsizetype open)
{
    int depth = 0;
    QChar quote;
    for (qsizetype i = open + 1; i < source.size(); ++i) {
        const QChar c = source[i];
        if (!quote.isNull()) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            if (depth-- == 0)
                return QStringView(source).mid(open + 1, i - open - 1);
        } else if (c == QLatin1Char(',') && depth == 0) {
            return QStringView(source).mid(open + 1, i - open - 1);
        }
    }
    return {};
}

} // namespace SymbolNamesDetail

// `folder` is relative to the source tree; `nameFilters` pick its files ("*.qml").
inline QStringList symbolNamesInSources(const QString& folder, const QStringList& nameFilters, const QStringList& functions,
                                        const QStringList& properties = {})
{
    const char* root = std::getenv("HALVANA_TEST_SOURCE_DIR");
    if (!root)
        return {};
    QSet<QString> names;
    for (QDirIterator it(QString::fromLocal8Bit(root) + QLatin1Char('/') + folder, nameFilters, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(file.readAll());
        for (const QString& function : functions) {
            const QRegularExpression call(QStringLiteral("(?<![A-Za-z0-9_])") + QRegularExpression::escape(function)
                                          + QStringLiteral("\\s*\\("));
            for (auto m = call.globalMatch(source); m.hasNext();) {
                const auto match = m.next();
                for (const QString& name : SymbolNamesDetail::literals(
                         SymbolNamesDetail::firstArgument(source, match.capturedEnd() - 1)))
                    names.insert(name);
            }
        }
        for (const QString& property : properties) {
            const QRegularExpression assignment(QStringLiteral("(?<![A-Za-z0-9_.])") + QRegularExpression::escape(property)
                                                + QStringLiteral("\\s*:([^\\n;]*)"));
            for (auto m = assignment.globalMatch(source); m.hasNext();) {
                for (const QString& name : SymbolNamesDetail::literals(m.next().capturedView(1)))
                    names.insert(name);
            }
        }
    }
    QStringList list(names.begin(), names.end());
    list.sort();
    return list;
}

} // namespace HalvanaTest
