// The page's start: the module loads, the address is read, and either the scripted run (frames=N
// in the address) or the live page begins. Every problem is shown in #messages; nothing is sent
// anywhere.
import { loadEngine } from './engine.js';
import { readAddress } from './address.js';
import { runScripted } from './scripted.js';
import { startLive } from './live.js';

const messages = document.getElementById('messages');

function showMessage(text) {
  const line = document.createElement('li');
  line.textContent = text;
  messages.append(line);
}

async function start() {
  let engine;
  try {
    engine = await loadEngine();
  } catch (error) {
    showMessage(`the effects could not be loaded: ${error.message ?? error}`);
    return;
  }
  const { request, problems } = readAddress(engine, location.search);
  problems.forEach(showMessage);
  if (!request.scripted) return startLive(engine, request, showMessage);
  document.body.classList.add('scripted');
  if (problems.length > 0 || !request.effect) {
    if (!request.effect && problems.length === 0)
      showMessage('a scripted run (frames=N) needs an effect: effect=NAME');
    document.getElementById('digest').textContent = 'none';
    return;
  }
  try {
    await runScripted(engine, request, showMessage);
  } catch (error) {
    showMessage(error.message ?? String(error));
    document.getElementById('digest').textContent = 'none';
  }
}

start();
