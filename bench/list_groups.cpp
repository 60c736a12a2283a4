// Rebuilding the quick-recall list for 10,000 ideas, 5,000 open loops and 20,000 recent changes
// (every tab), and one arrow-key move in it. Prints milliseconds (median of 15).
#include "Allocator.h"
#include "ListLogic.h"
#include "ThemeText.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace corvel;
using namespace corvel::ListLogic;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tuneAllocator(); // as the app does
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ThinkingStateResponse state;
    const char *sources[] = {"claude", "chatgpt", "gemini", "cursor", "paste"};
    // Every idea whose index is a multiple of 3 has no source. The rest cycle through the five
    // names.
    for (int i = 0; i < 10000; ++i)
        state.currentIdeas.append({QString("idea-%1").arg(i), QString("The user is asking why idea %1 matters").arg(i),
                                   "developing", QString("Idea %1 holds. It has a second sentence.").arg(i),
                                   i % 3 ? std::optional<QString>(sources[i % 5]) : std::nullopt});
    // Change times step back 131 s each, so 20,000 changes span about 30 days before now. Idea ids
    // repeat, giving each idea two changes.
    for (int i = 0; i < 20000; ++i)
        state.recentChanges.append({QString("idea-%1").arg(i % 10000), "t", "f",
                                    now.addSecs(-qint64(i) * 131).toString(Qt::ISODate)});
    // Loop times step back 977 s each, about 57 days over 5,000 loops. Every third loop is marked
    // resolved.
    for (int i = 0; i < 5000; ++i)
        state.openLoops.append({QString("idea-%1").arg(i * 2), "t", QString("loop-%1").arg(i),
                                QString("Should %1 ship?").arg(i), i % 3 == 0,
                                now.addSecs(-qint64(i) * 977).toString(Qt::ISODate), std::nullopt});
    // groups and Context take the state as an optional. Building it here keeps that copy outside
    // the timed runs.
    const std::optional<ThinkingStateResponse> s = state;
    const QSet<QString> pins{"idea-1", "idea-5", "idea-9000"};

    // Runs the callable 15 times and returns the middle (8th-fastest) duration in milliseconds.
    auto median = [](auto run) {
        std::vector<double> ms;
        for (int r = 0; r < 15; ++r) {
            const auto begin = std::chrono::steady_clock::now();
            run();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        }
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    };
    qsizetype rows = 0;
    for (const Tab tab : {Tab::recent, Tab::loops, Tab::all}) {
        const double ms = median([&] {
            // Context is rebuilt inside every run, so its cost is part of the rebuild time.
            const Context context(s);
            const QList<Group> built = groups(s, context, tab, false, {}, pins);
            // rows keeps the last run's count for the printout.
            rows = flatIDs(built).size();
        });
        std::printf("rebuild %-10s %6lld rows: %.2f ms\n", qPrintable(tabLabel(tab)), static_cast<long long>(rows), ms);
    }
    // The move is measured on the recent tab's flattened ids, starting from the middle row. Each
    // of the 15 runs moves on from where the previous one left the selection.
    const QStringList ids = flatIDs(groups(s, Context(s), Tab::recent, false, {}, pins));
    std::optional<QString> selection = ids.at(ids.size() / 2);
    const double moveMs = median([&] { selection = move(selection, ids, 1); });
    std::printf("one arrow-key move:         %.4f ms\n", moveMs);
    return 0;
}
