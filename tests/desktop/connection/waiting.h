// What the tests of this folder share without a stage: waiting on the event loop.
#pragma once

#include <gmock/gmock.h>

#include <QSignalSpy>
#include <QTest>

#include "tests/support/await.h"

namespace halvorune::desktop::api {

using namespace std::chrono_literals;
using test::await;
using test::run_until;

}  // namespace halvorune::desktop::api
