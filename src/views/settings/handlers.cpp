// handlers.cpp: the settings save, the hotkey text parser and the colour save.
#include "views/settings/handlers.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <asio/awaitable.hpp>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "logging/log.hpp"
#include "models/config_draft.hpp"
#include "models/hotkey_command.hpp"
#include "platform/text/text.hpp"
#include "views/sizing.hpp"

namespace tarvox {
namespace {

constexpr std::string_view kGui = "tarvox_tabs::gui";
constexpr std::string_view kConfig = "tarvox_tabs::config";

// Colour saves carry a number taken when the colour changed: one that comes
// after a later one has been stored would bring back an older map. `stored`
// is read and written only inside update_config, where updates take turns.
struct ColorSaves {
  std::uint64_t stored = 0;
  std::atomic<std::uint64_t> made{0};
};

ColorSaves& color_saves() {
  static ColorSaves saves;
  return saves;
}

std::vector<std::string> split_tab_order(std::string_view text) {
  std::vector<std::string> names;
  while (true) {
    const auto comma = text.find(',');
    const auto name = text::trim(text.substr(0, comma));
    if (!name.empty()) names.emplace_back(name);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return names;
}

// An empty text is no value; otherwise an optional sign, ASCII digits, and a
// value that fits 32 bits. `error` is the text of a failure.
std::expected<std::optional<std::int32_t>, std::string> parse_position(std::string_view text, std::string_view error) {
  text = text::trim(text);
  if (text.empty()) return std::nullopt;
  const bool negative = text.front() == '-';
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  const auto fail = [&] { return std::unexpected(std::string(error)); };
  if (text.empty()) return fail();
  for (char c : text)
    if (c < '0' || c > '9') return fail();
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return fail();
  const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + (negative ? 1 : 0);
  if (magnitude > limit) return fail();
  const auto value = static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(negative ? -value : value);
}

// The draft's texts as a configuration built on `current`, or the text of the
// first failure in the order X, Y, next, back, exit.
std::expected<Config, std::string> config_from_draft(const ConfigDraft& draft, const Config& current) {
  Config config;
  config.tabs_order = split_tab_order(draft.tabs_order);

  auto x = parse_position(draft.x, "X inválido");
  if (!x) return std::unexpected(x.error());
  auto y = parse_position(draft.y, "Y inválido");
  if (!y) return std::unexpected(y.error());
  config.x = *x;
  config.y = *y;

  const std::pair<const std::string*, HotkeyAction> texts[] = {{&draft.next, HotkeyAction::NextWindow},
                                                               {&draft.back, HotkeyAction::BackWindow},
                                                               {&draft.exit, HotkeyAction::Exit}};
  bool any = false;
  for (const auto& [text, action] : texts) {
    if (text::trim(*text).empty()) continue;
    any = true;
    auto hotkey = parse_hotkey_text(*text, action);
    if (!hotkey) return std::unexpected(hotkey.error());
    config.hot_keys.push_back(std::move(*hotkey));
  }
  if (!any) config.hot_keys = current.hot_keys;

  config.accounts = current.accounts;
  config.character_colors = current.character_colors;
  return config;
}

// Has the hotkey thread register `hot_keys` in place of what it holds and
// answer on `reply`; a failure is the text to log, and never fails the save.
std::expected<void, std::string> reload_hotkeys(HotkeySystem* system, std::vector<HotKey> hot_keys, ReloadReply reply) {
  if (system == nullptr) return std::unexpected(std::string("Hotkey system not initialized"));
  auto sent = system->command_tx.send(HotkeyCommand{HotkeyCommand::Reload{std::move(hot_keys), std::move(reply)}});
  if (!sent) return std::unexpected(fmt::format("Failed to send reload command: {}", sent.error().text()));
  return {};
}

asio::awaitable<Message> run_colors_save(CharacterColorsSave save) {
  save.run();
  co_return msg::TaskDone{};
}

bool all_hotkeys_valid(const ConfigDraft& draft) {
  return is_valid_hotkey(draft.next) && is_valid_hotkey(draft.back) && is_valid_hotkey(draft.exit);
}

// A hotkey text that names no key we can register would be saved and then
// silently not work: every save refuses it, as the hotkey submits do.
bool refuse_invalid_hotkeys(SettingsState& settings) {
  if (all_hotkeys_valid(settings.draft)) return false;
  settings.error_text = "Hotkey inválida";
  return true;
}

// Yields HotkeysRegistered once the hotkey thread has answered; none when
// the save sent no hotkeys. A thread gone without answering refused nothing
// it was told: its failure to take the command is already in the log.
ui::Task<Message> registration_answer(std::optional<HotkeyRegistration> registration) {
  if (!registration) return ui::Task<Message>::none();
  return ui::Task<Message>::perform([answer = std::move(*registration)]() mutable -> asio::awaitable<Message> {
    const std::optional<ReloadOutcome> outcome = co_await answer.recv();
    settings_msg::HotkeysRegistered registered;
    if (outcome)
      for (const HotKey& hot_key : outcome->refused) registered.refused.push_back(format_hotkey(hot_key));
    co_return Message{msg::Settings{std::move(registered)}};
  });
}

}  // namespace

std::expected<HotKey, std::string> parse_hotkey_text(std::string_view text, HotkeyAction action) {
  const std::string upper = text::to_upper(text::trim(text));
  if (upper.empty()) return std::unexpected(std::string("Hotkey vacía"));

  // Parts are deliberately not trimmed: "ALT + A" has the key " A".
  std::vector<std::string_view> parts;
  std::string_view rest = upper;
  for (auto plus = rest.find('+'); plus != std::string_view::npos; plus = rest.find('+')) {
    parts.push_back(rest.substr(0, plus));
    rest.remove_prefix(plus + 1);
  }
  const std::string_view key = rest;

  HotKey hotkey;
  hotkey.action = action;
  for (auto part : parts)
    if (part == "ALT" || part == "CTRL" || part == "CONTROL" || part == "SHIFT") hotkey.modifiers.emplace_back(part);

  // A one-byte key is taken as it is; the hotkey thread decides later whether it names a key.
  if (key.empty() || (key.size() > 1 && !text::is_alphanumeric(key)))
    return std::unexpected(std::string("Tecla inválida"));
  hotkey.key = std::string(key);
  return hotkey;
}

SaveResult save_settings(SettingsState& settings, HotkeySystem* hotkeys) {
  TT_INFO(kGui, "Saving settings");
  const auto fail = [&](std::string text) -> SaveResult {
    settings.error_text = text;
    return std::unexpected(std::move(text));
  };

  std::optional<std::string> invalid;
  std::optional<HotkeyRegistration> registration;
  auto updated = update_config(
      [&](Config& config) {
        auto built = config_from_draft(settings.draft, config);
        if (!built) {
          invalid = std::move(built.error());
          return false;
        }
        config = std::move(*built);
        return true;
      },
      // Sent while updates take turns, so that reloads reach the hotkey thread in save order.
      [&](const Config& previous, const Config& current) {
        TT_INFO(kGui, "Config updated in-memory");
        if (current.hot_keys == previous.hot_keys) return;
        auto [reply, answer] = make_reload_reply();
        if (auto reloaded = reload_hotkeys(hotkeys, current.hot_keys, std::move(reply)); reloaded) {
          TT_INFO(kGui, "Hotkeys reloaded successfully");
          registration = std::move(answer);
        } else {
          TT_ERROR_F(kGui, (logging::Fields{{"err", reloaded.error()}}), "Failed to reload hotkey");
        }
      });
  if (invalid) {
    TT_WARN(kGui, "Config validation failed: {}", *invalid);
    return fail(std::move(*invalid));
  }
  if (!updated) {
    const auto error = updated.error().display();
    TT_ERROR(kGui, "Failed to save config: {}", error);
    return fail(fmt::format("Error al guardar: {}", error));
  }

  settings.error_text.reset();
  TT_INFO(kGui, "Config saved and applied (hot reload)");
  return registration;
}

CharacterColorsSave::CharacterColorsSave(CharacterColors colors)
    : colors_(std::move(colors)), sequence_(color_saves().made.fetch_add(1) + 1) {}

void CharacterColorsSave::run() {
  ColorSaves& saves = color_saves();
  auto updated = update_config(
      [&](Config& config) {
        // A later change's map holds this one's change too.
        if (sequence_ < saves.stored) return false;
        config.character_colors = std::move(colors_);
        return true;
      },
      [&](const Config&, const Config&) { saves.stored = sequence_; });
  if (!updated) TT_ERROR(kConfig, "Failed to save character colors: {}", updated.error().display());
}

ui::Task<Message> save_character_colors(CharacterColors colors) {
  return ui::Task<Message>::perform(
      [save = CharacterColorsSave(std::move(colors))]() mutable { return run_colors_save(std::move(save)); });
}

ui::Task<Message> update_settings(TarvoxTabs& state, SettingsMessage message, HotkeySystem* hotkeys) {
  using Task = ui::Task<Message>;
  SettingsState& settings = state.settings;
  return std::visit(
      [&](auto& m) -> Task {
        using M = std::decay_t<decltype(m)>;
        namespace sm = settings_msg;
        if constexpr (std::is_same_v<M, sm::OpenPanel>) {
          TT_INFO(kGui, "Opening settings panel");
          settings.open = true;
          settings.close_when_registered = false;
          settings.draft = ConfigDraft::from_config(get_config());
          settings.error_text.reset();
          return window_size(state);
        } else if constexpr (std::is_same_v<M, sm::ClosePanel>) {
          TT_INFO(kGui, "Closing settings panel");
          settings.open = false;
          settings.close_when_registered = false;
          settings.error_text.reset();
          return resize_main_window(state.bar_width, state.bar_height);
        } else if constexpr (std::is_same_v<M, sm::Save>) {
          if (refuse_invalid_hotkeys(settings)) return Task::none();
          auto saved = save_settings(settings, hotkeys);
          if (!saved) return Task::none();
          settings.error_text.reset();
          if (*saved) {
            // Open until the hotkey thread says whether it took them all.
            settings.close_when_registered = true;
            Task reordered = apply_windows(state, clone_tab_list(state.tabs));
            return Task::batch_of(std::move(reordered), registration_answer(std::move(*saved)));
          }
          settings.open = false;
          Task reordered = apply_windows(state, clone_tab_list(state.tabs));
          return Task::batch_of(std::move(reordered), resize_main_window(state.bar_width, state.bar_height));
        } else if constexpr (std::is_same_v<M, sm::EditTabsOrder>) {
          settings.draft.tabs_order = std::move(m.text);
          return Task::none();
        } else if constexpr (std::is_same_v<M, sm::EditX>) {
          settings.draft.x = std::move(m.text);
          return Task::none();
        } else if constexpr (std::is_same_v<M, sm::EditY>) {
          settings.draft.y = std::move(m.text);
          return Task::none();
        } else if constexpr (std::is_same_v<M, sm::EditNextHotkey>) {
          settings.draft.next = std::move(m.text);
          return Task::none();
        } else if constexpr (std::is_same_v<M, sm::EditBackHotkey>) {
          settings.draft.back = std::move(m.text);
          return Task::none();
        } else if constexpr (std::is_same_v<M, sm::EditExitHotkey>) {
          settings.draft.exit = std::move(m.text);
          return Task::none();
        } else if constexpr (std::is_same_v<M, sm::SubmitTabsOrder> || std::is_same_v<M, sm::SubmitPosition>) {
          if (refuse_invalid_hotkeys(settings)) return Task::none();
          auto saved = save_settings(settings, hotkeys);
          if (!saved) return ui::focus_next<Message>();
          Task reordered = apply_windows(state, clone_tab_list(state.tabs));
          return Task::batch_of(std::move(reordered), ui::focus_next<Message>(),
                                registration_answer(std::move(*saved)));
        } else if constexpr (std::is_same_v<M, sm::SubmitNextHotkey> || std::is_same_v<M, sm::SubmitBackHotkey> ||
                             std::is_same_v<M, sm::SubmitExitHotkey>) {
          if (refuse_invalid_hotkeys(settings)) return Task::none();
          auto saved = save_settings(settings, hotkeys);  // a failure is already in error_text
          if (!saved) return ui::focus_next<Message>();
          return Task::batch_of(ui::focus_next<Message>(), registration_answer(std::move(*saved)));
        } else if constexpr (std::is_same_v<M, sm::HotkeysRegistered>) {
          const bool closing = std::exchange(settings.close_when_registered, false);
          if (!m.refused.empty()) {
            if (settings.open)
              settings.error_text = fmt::format("Hotkey no registrada: {}", fmt::join(m.refused, ", "));
            return Task::none();
          }
          if (!closing || !settings.open) return Task::none();
          settings.open = false;
          settings.error_text.reset();
          return resize_main_window(state.bar_width, state.bar_height);
        } else {
          static_assert(std::is_same_v<M, sm::SetCharacterColor>);
          if (m.color == 0)
            state.character_colors.erase(m.name);
          else
            state.character_colors[m.name] = m.color;
          state.fingerprint = layout_fingerprint(state);
          return save_character_colors(state.character_colors);
        }
      },
      message);
}

}  // namespace tarvox
