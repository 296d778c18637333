// When the loop draws: input at once, a batch from tasks and streams in one
// frame once the display is quiet, and never later than the cap. The engine
// says which of the two a pass handled.
#include "platform/ui/frame_pacer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/headless.hpp"

namespace tarvox::ui {
namespace {

using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

const Clock::time_point t0 = Clock::now();

TEST(FramePacer, InputIsDrawnAtOnceAndTwiceEvenWhileAFrameIsHeldBack) {
  FramePacer pacer;
  pacer.background(t0);
  EXPECT_FALSE(pacer.due(t0));
  pacer.input();
  EXPECT_TRUE(pacer.due(t0));
  EXPECT_TRUE(pacer.for_input());
  pacer.drawn();
  EXPECT_TRUE(pacer.due(t0));  // the second frame, for hover
  pacer.drawn();
  // Both showed what was held back: nothing is owed any more.
  EXPECT_FALSE(pacer.due(t0 + 1s));
  EXPECT_FALSE(pacer.deadline());
}

TEST(FramePacer, ABatchIsDrawnOnceWhenTheDisplayHasBeenQuiet) {
  FramePacer pacer({3ms, 20ms});
  pacer.background(t0);
  pacer.background(t0 + 1ms);  // more of the same batch
  pacer.display_busy(t0 + 2ms);
  EXPECT_FALSE(pacer.due(t0 + 4ms));
  EXPECT_EQ(pacer.deadline(), t0 + 5ms);
  EXPECT_TRUE(pacer.due(t0 + 5ms));
  EXPECT_FALSE(pacer.for_input());  // shown only if it looks different
  pacer.drawn();
  EXPECT_FALSE(pacer.due(t0 + 1s));

  // A display quiet all along: the frame still waits the quiet time.
  pacer.background(t0 + 2s);
  EXPECT_FALSE(pacer.due(t0 + 2s + 2ms));
  EXPECT_TRUE(pacer.due(t0 + 2s + 3ms));
}

TEST(FramePacer, TheCapEndsTheHoldWhileTheDisplayStaysBusy) {
  FramePacer pacer({3ms, 20ms});
  pacer.background(t0);
  for (auto t = 0ms; t < 19ms; t += 1ms) {
    pacer.display_busy(t0 + t);
    EXPECT_FALSE(pacer.due(t0 + t)) << t.count();
  }
  pacer.display_busy(t0 + 19ms);
  EXPECT_EQ(pacer.deadline(), t0 + 20ms);
  EXPECT_TRUE(pacer.due(t0 + 20ms));
}

TEST(EngineHandled, SaysWhetherMessagesCameFromInputOrFromOtherThreads) {
  Program<int, std::string> program;
  program.boot = [] { return std::pair<int, Task<std::string>>{0, Task<std::string>{}}; };
  // A message from a widget leads to another at once, a posted one too.
  program.update = [](int& n, std::string m) {
    ++n;
    return m.starts_with("then") ? Task<std::string>{} : Task<std::string>::done("then " + m);
  };
  program.view = [](const int&, Dispatch<std::string>& dispatch) { dispatch(std::string("widget")); };
  program.subscription = [](const int&) { return Subscription<std::string>{}; };
  HeadlessApp<int, std::string> app(std::move(program));
  app.engine().process();

  std::thread([&] {
    for (int i = 0; i < 5; ++i) app.engine().post("bus");
  }).join();
  const Handled from_bus = app.engine().process();
  EXPECT_TRUE(from_bus.background);
  EXPECT_FALSE(from_bus.input);
  EXPECT_EQ(app.state(), 10);

  app.imgui().frame([&] {
    Dispatch<std::string> dispatch;
    app.engine().draw(dispatch);
  });
  const Handled from_widget = app.engine().process();
  EXPECT_TRUE(from_widget.input);
  EXPECT_FALSE(from_widget.background);
  EXPECT_EQ(app.state(), 12);
}

}  // namespace
}  // namespace tarvox::ui
