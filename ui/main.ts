import { installWindowMode } from './host/windowMode';
import { mountShell } from './shell';
import { bootReadingLibrary } from './content/boot';
import { installMeasurementFlow } from './modules/reading/ledger';
import { connectProgramWiring, installProgramWiring } from './shell/dailyWiring';
import { createElement } from 'react';
import { installHomework } from './homework/install';
import { homeSlots } from './shell/Home';
import { MODULE_TABLE } from './shell/moduleTable';
import { LXStudentUpdateNotice } from './shell/UpdateNotice';
import { EYE_EX } from './modules/eye/eyeRules';

installWindowMode();
installMeasurementFlow();
installProgramWiring();
// Homework deals its eye movements from the eye exercise's own table.
const homework = installHomework(window, { moduleKeys: MODULE_TABLE.map((r) => r.key), eyePool: () => EYE_EX });
const HomeworkWidget = homework.Widget;
homeSlots.UpdateNotice = LXStudentUpdateNotice;
if (HomeworkWidget) homeSlots.HomeworkDoor = ({ student, setMod }) => createElement(HomeworkWidget, { student, setMod, view: 'atelier-door' });
// Without the reading library no module can work: start-up stops on the boot card.
if (bootReadingLibrary()) {
  const shell = mountShell();
  if (shell) connectProgramWiring(shell);
}
