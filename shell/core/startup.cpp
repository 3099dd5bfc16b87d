#include "startup.h"

#include <pthread.h>

#include <exception>
#include <optional>
#include <string>

#include "fatal.h"
#include "icon.h"

namespace morlesk {
namespace {

struct StartupThread {
  const std::function<Status()>* body;
  Status outcome;
};

void* startup_thread_main(void* arg) {
  auto* thread = static_cast<StartupThread*>(arg);
  // The name says the thread's role in process listings and debuggers (15 characters at most).
  pthread_setname_np(pthread_self(), "context-builder");
  try {
    thread->outcome = (*thread->body)();
  } catch (const std::exception& e) {
    thread->outcome = Error{e.what()};
  } catch (...) {
    thread->outcome = Error{"unknown failure"};
  }
  return nullptr;
}

// pthread attributes need pthread_attr_destroy on every path.
struct ThreadAttributes {
  pthread_attr_t attr{};
  int init_error = pthread_attr_init(&attr);
  ~ThreadAttributes() {
    if (init_error == 0) pthread_attr_destroy(&attr);
  }
};

}  // namespace

Status run_on_startup_thread(const std::function<Status()>& body, std::size_t stack_size) {
  ThreadAttributes attributes;
  int error = attributes.init_error;
  if (error == 0) error = pthread_attr_setstacksize(&attributes.attr, stack_size);
  StartupThread thread{&body, {}};
  pthread_t handle{};
  if (error == 0) error = pthread_create(&handle, &attributes.attr, startup_thread_main, &thread);
  if (error != 0) {
    return Error{thread_create_failure(error_text(error))};
  }
  pthread_join(handle, nullptr);
  if (!thread.outcome) {
    return Error{context_failure(thread.outcome.error().message)};
  }
  return Status::success();
}

Result<AppContext> build_app_context(const AssetSet& assets, std::string_view policy,
                                     std::span<const std::uint8_t> icon_rgba) {
  if (icon_rgba.size() != kAppIconBytes) {
    return Error{"the window icon has " + std::to_string(icon_rgba.size()) + " bytes, not a 32 x 32 RGBA image"};
  }
  const std::string start_key = "/" + std::string(config::kStartPage);
  if (find_asset(assets, start_key) == nullptr) {
    return Error{"the embedded asset set has no " + start_key};
  }
  if (policy.empty()) {
    return Error{"the content-security policy is empty"};
  }
  return AppContext{
      .product_name = config::kProductName,
      .version = config::kVersion,
      .identifier = config::kIdentifier,
      .main_window = config::kMainWindow,
      .policy = std::string(policy),
      .icon_rgba = icon_rgba,
      .assets = &assets,
  };
}

std::string start_url() { return std::string(config::kOrigin) + "/" + std::string(config::kStartPage); }

int run_shell(Platform& platform, const StartupInputs& inputs) {
  // 1. The launch's invoke key, which every page-to-native request must carry.
  Result<InvokeKey> key = InvokeKey::generate(inputs.random);
  if (!key) fatal(invoke_key_failure(key.error().message));

  // 2. The application context, built on its own thread with a large stack; wait for it.
  std::optional<AppContext> context;
  Status built = run_on_startup_thread(
      [&]() -> Status {
        Result<AppContext> made = inputs.build_context();
        if (!made) return made.error();
        context = std::move(made).value();
        return Status::success();
      },
      inputs.startup_stack);
  if (!built) fatal(built.error().message);

  // 3. No menu of our own is set, so the default menu is the one to install.
  const MenuModel& menu = default_menu();

  // 4-5. The native run time and the main-thread queue other threads post to. The queue outlives
  // the loop on purpose: pool workers may still answer a request while the process ends.
  auto& queue = *new MainQueue();
  if (Status s = platform.create_runtime(*context, queue); !s) fatal(running_failure(s.error().message));

  // 6. The built-in command groups.
  if (Status s = platform.register_command_groups(*context, *key); !s) fatal(running_failure(s.error().message));

  // 7. The menu, installed as the application's main menu.
  if (Status s = platform.install_menu(menu); !s) fatal(running_failure(s.error().message));

  // 8. The channel for large answers, then the groups' initialisation.
  if (Status s = platform.register_channel(*context); !s) fatal(running_failure(s.error().message));

  // 9-11. The loop on this thread; once launching has finished, the window "main" opens the start page.
  const int status = platform.run([&] {
    if (Status s = platform.create_window(context->main_window, start_url()); !s) {
      fatal(setup_failure(s.error().message));
    }
  });
  queue.close();
  return status;
}

}  // namespace morlesk
