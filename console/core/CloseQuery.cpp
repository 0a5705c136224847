/*
 * Decides the close confirmation and formats its texts: whether to ask at all, what the answer
 * means, and word-wrapping of the outdated clients list.
 */
#include "CloseQuery.h"

#include "TextFormat.h"

namespace CloseQuery {

bool questionNeeded(bool showCloseConfirm, bool uiEnabled, const std::function<bool()> &serviceRuns)
{
    if (!showCloseConfirm || !uiEnabled)
        return false;
    // With no service check given, the service counts as stopped and the question is asked.
    return !(serviceRuns && serviceRuns());
}

Outcome afterQuestion(bool answeredYes, bool checkBoxTicked)
{
    // A ticked box makes the second value false, whatever the answer was.
    return {answeredYes, !checkBoxTicked};
}

QString outdatedClientsText(const QString &text448, const QStringList &names)
{
    return wrapText(formatText(text448, {names.join(u'\n')}), 64);
}

QString wrapText(const QString &text, int maxColumn)
{
    const auto breaksAfter = [](QChar c) { return c == u' ' || c == u'.' || c == u','; };
    QStringList out;
    for (QString rest : text.split(u'\n')) {
        while (rest.size() > maxColumn) {
            // The last break character that keeps the line within the
            // column, else the first one beyond it.
            int cut = -1;
            for (int i = maxColumn - 1; i >= 0 && cut < 0; --i) {
                if (breaksAfter(rest.at(i)))
                    cut = i + 1;
            }
            for (int i = maxColumn; i < rest.size() - 1 && cut < 0; ++i) {
                if (breaksAfter(rest.at(i)))
                    cut = i + 1;
            }
            // Example: "abc def ghi" at column 5 gives "abc ", "def " and "ghi"; a line with no
            // break character stays whole, longer than the column.
            if (cut < 0 || cut >= rest.size())
                break;
            out << rest.left(cut);
            rest = rest.mid(cut);
        }
        out << rest;
    }
    return out.join(u'\n');
}

} // namespace CloseQuery
