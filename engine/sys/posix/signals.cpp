/*
 * Changes the default action of SIGXFSZ and SIGHUP and leaves one set earlier alone. On a hang-up,
 * OnHangUp looks up the SIGTERM handler of that moment and calls it directly, so it does not
 * matter which of the two was installed first.
 */
#include "engine/sys/posix/signals.h"

#include <signal.h>

namespace sys {

namespace {

// Only async-signal-safe calls here: sigaction, the handler itself, raise.
void OnHangUp(int) {
  struct sigaction term = {};
  if (sigaction(SIGTERM, nullptr, &term) == 0) {
    if ((term.sa_flags & SA_SIGINFO) != 0) {
      if (term.sa_sigaction) {
        // A handler of this kind gets only the signal number filled in and a null context, so it
        // must not read the context.
        siginfo_t info = {};
        info.si_signo = SIGTERM;
        term.sa_sigaction(SIGTERM, &info, nullptr);
        return;
      }
    } else if (term.sa_handler != SIG_DFL && term.sa_handler != SIG_IGN) {
      term.sa_handler(SIGTERM);
      return;
    }
  }
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  // SIGHUP is blocked while its own handler runs, so the raised signal waits and ends the process,
  // by the default action, once this returns.
  sigaction(SIGHUP, &plain, nullptr);
  raise(SIGHUP);
}

// Sets the handler of a signal whose disposition is still the default.
void ReplaceDefault(int signal, void (*handler)(int)) {
  struct sigaction current = {};
  if (sigaction(signal, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void IgnoreFileSizeSignal() { ReplaceDefault(SIGXFSZ, SIG_IGN); }

void TreatHangUpAsTermination() { ReplaceDefault(SIGHUP, &OnHangUp); }

}  // namespace sys
