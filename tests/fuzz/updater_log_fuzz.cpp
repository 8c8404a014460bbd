// The updater's own log files, which its processes write while the program does not run, and the state file
// that says how far they were read. Whatever they hold, each error found is dated within the day before the
// file last changed, keeps to a bounded number of lines, and nothing found is found again by the next scan.
#include "desktop/services/updates/updater_log.h"

#include <QDateTime>
#include <QFile>

#include "tests/fuzz/input.h"
#include "tests/fuzz/require.h"

namespace halvorune::desktop::updates {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<QByteArray> pieces = test::pieces_of(data, size, 2);
    const QString application = "Halvorune";

    const QDateTime modified({2025, 3, 2}, {0, 5}, Qt::UTC);
    const Events events =
        scan_velopack_log(QString::fromUtf8(pieces[0]), "velopack_Halvorune.log", modified, application);
    for (const api::DiagnosticEvent& event : events) {
        test::require(event.time_ms <= modified.toMSecsSinceEpoch() &&
                      event.time_ms > modified.addDays(-1).toMSecsSinceEpoch());
        test::require(event.message.count(u'\n') < 20);
        test::require(!event.code.isEmpty() && event.component.startsWith(u"velopack."));
    }

    const QString log = test::scratch_file("velopack.log", pieces[0]);
    const QString state = test::scratch_file("updater-logs.json", pieces[1]);
    scan_updater_logs({log}, state, application);
    test::require(scan_updater_logs({log}, state, application).empty());
    return 0;
}

}  // namespace halvorune::desktop::updates
