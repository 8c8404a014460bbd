#include "tests/support/screen_bench.h"

#include <QGuiApplication>

namespace halvorune::test {

ScreenBench::ScreenBench(stage::Stage& stage, const QString& email)
    : client(stage),
      services(email.isEmpty() ? client.launch() : client.sign_in(email)),
      media(desktop::make_media_factory(
          services.tickets(),
          {.window_system = desktop::parse_window_system(QGuiApplication::platformName().toStdString()),
           .log = [](std::string_view, const std::string&) {}})),
      viewers([this] {
          ++viewer_engines_made;
          return media->make_viewer();
      }),
      context{services.client(),
              services.push(),
              services.session(),
              *media,
              services.tickets(),
              client.config,
              status,
              viewers} {}

}  // namespace halvorune::test
