#include "engine/services/metrics/system_report.h"

bool ProbeSystemReport(TSystemReport* report) {
  (void)report;
  return false;
}
