import { installWindowMode } from './host/windowMode';
import { mountShell } from './shell';
import { bootReadingLibrary } from './content/boot';
import { installMeasurementFlow } from './modules/reading/ledger';
import { installProgramHooks } from './program/wire';
import { connectDailyFlow, installDailyFlow } from './program/dailyInstall';

installWindowMode();
installMeasurementFlow();
installProgramHooks();
installDailyFlow();
// Without the reading library no module can work: start-up stops on the boot card.
if (bootReadingLibrary()) {
  const shell = mountShell();
  if (shell) connectDailyFlow(shell);
}
