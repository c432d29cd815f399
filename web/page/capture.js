// What leaves the live page, and only to the user's own disk: a PNG snapshot and a WebM recording
// of the canvas, offered as downloads; and the picture in full screen.

// Offers `blob` as a download named `name` and keeps a link to it in #download.
export function offerDownload(blob, name, what) {
  const link = Object.assign(document.createElement('a'), { href: URL.createObjectURL(blob), download: name });
  link.textContent = `${what}: ${name} (${Math.ceil(blob.size / 1024)} KiB)`;
  document.getElementById('download').replaceChildren(link);
  link.click();
}

// Records the canvas as WebM until stop(); then offers the clip. Throws where the browser cannot.
export function startRecording(canvas, name) {
  if (typeof MediaRecorder === 'undefined' || !canvas.captureStream)
    throw new Error('this browser cannot record the canvas (no MediaRecorder)');
  const type = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm']
    .find((t) => MediaRecorder.isTypeSupported(t));
  if (!type) throw new Error('this browser cannot record WebM video');
  const recorder = new MediaRecorder(canvas.captureStream(30), { mimeType: type });
  const chunks = [];
  recorder.addEventListener('dataavailable', (event) => chunks.push(event.data));
  recorder.addEventListener('stop', () => offerDownload(new Blob(chunks, { type: 'video/webm' }), name, 'recording'));
  recorder.start(1000);
  return { stop: () => recorder.stop() };
}

export function toggleFullscreen(element) {
  if (document.fullscreenElement) document.exitFullscreen();
  else element.requestFullscreen?.().catch(() => {});
}
