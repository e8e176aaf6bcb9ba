// Screenshots of the overlay as the X server shows it: the root window cropped to the overlay's
// frame. WebDriver's own snapshot never completes for a web view drawn without hardware
// acceleration, which is what users get, so pictures never come from the driver.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

// PNG bytes of the overlay window (or the window `id`), cut from the whole screen.
export async function windowPng(app, id) {
  const window = id ?? (await app.mainWindow());
  const { x, y, width, height } = app.geometry(window);
  // A window partly off the screen has a negative offset, written with its own sign.
  const offset = (n) => (n < 0 ? String(n) : `+${n}`);
  const crop = `${width}x${height}${offset(x)}${offset(y)}`;
  return execFileSync('import', ['-window', 'root', '-crop', crop, '+repage', 'png:-'], {
    env: app.env,
    maxBuffer: 64 * 1024 * 1024,
  });
}

// Writes the overlay's picture to `file` (folders made as needed) and returns the path.
export async function saveWindowPng(app, file, id) {
  const png = await windowPng(app, id);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, png);
  return file;
}
