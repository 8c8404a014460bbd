#include "app/updating.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/console.h"
#include "base/build_info.h"

namespace halvorune::desktop {
namespace {

constexpr std::chrono::minutes update_deadline{15};
constexpr int update_failed = 1;

void succeed(const QString& text) {
    print_progress(text);
    QCoreApplication::exit(0);
}

void fail(const QString& text) {
    print_error(text);
    QCoreApplication::exit(update_failed);
}

void install(UpdateInstaller& installer, const QString& version) {
    print_progress("downloading " + version);
    installer.check_and_download(version,
                                 [&installer, version](const UpdateInstaller::Outcome& download_error) {
                                     if (download_error)
                                         return fail("the download: " + download_error->message);
                                     if (const auto error = installer.apply())
                                         return fail("applying: " + error->message);
                                     succeed(version + " applies as halvorune exits");
                                 });
}

}  // namespace

std::unique_ptr<UpdateSource> UpdateSource::open(const QUrl& base_url,
                                                 const std::optional<QStringList>& restart_arguments) {
    if (base_url.isEmpty()) return nullptr;
    const auto current = api::parse_version(updates::installed_version(base_url).value_or(program_version));
    if (!current) return nullptr;
    return std::unique_ptr<UpdateSource>(new UpdateSource{
        .current = *current,
        .feed{api::feed_url(base_url), program_version},
        .installer{base_url, restart_arguments.value_or(QStringList()), restart_arguments.has_value()}});
}

int run_update(const LaunchConfig& config) {
    const auto source = UpdateSource::open(config.update.feed_url, std::nullopt);
    if (!source) {
        print_error("this build has no update channel");
        return update_failed;
    }
    source->feed.fetch([&source](const api::UpdateFeedResult& feed) {
        if (!feed) return fail("the update feed: " + feed.error().message);
        if (!source->current.is_below(feed->latest))
            return succeed("up to date (" + source->current.to_string() + ')');
        install(source->installer, feed->latest.to_string());
    });
    QTimer::singleShot(update_deadline, QCoreApplication::instance(), [] { fail("timed out"); });
    return QCoreApplication::exec();
}

}  // namespace halvorune::desktop
