// Documents and transcripts in the real shell: a saved session in five scripts and a long
// answer exported from Session History and read back with poppler; hostile documents attached
// as context while the page keeps answering; a minute of recorded voice uploaded as an audio
// tool.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';

import { waitFor } from '../lib/app.mjs';
import { root } from '../lib/live_audio.mjs';
import { button, click, screenshot, startSignedIn, startSite, waitForText } from '../lib/signed_in.mjs';

const { strToU8, zipSync, zlibSync } = await import(path.join(root, 'ui', 'node_modules', 'fflate', 'esm', 'index.mjs'));

const output = path.join(process.env.HALCYRA_TEST_OUTPUT ?? path.join(root, 'test-output'), 'documents-in-shell');
const anonKey = /DEV_ANON_KEY =\s*"([^"]+)"/.exec(
  fs.readFileSync(path.join(root, 'dev', 'backend', 'src', 'settings.ts'), 'utf8'),
)[1];

// Turns in the scripts of five of the app's languages, and an answer of 40 numbered lines.
const scripts = {
  cyrillic: { question: 'Анна Иванова, расскажите о последнем проекте.', answer: 'Я руководила переносом платёжной системы.' },
  greek: { question: 'Πώς χειρίζεστε μια διαφωνία στην ομάδα;', answer: 'Ακούω πρώτα και μετά προτείνω δεδομένα.' },
  chinese: { question: '请介绍一下你最近负责的系统设计。', answer: '我设计了一个支持每秒十万请求的消息队列。' },
  devanagari: { question: 'आपने पिछली परियोजना में क्या सीखा?', answer: 'मैंने क्षेत्रीय टीम का नेतृत्व किया और परीक्षण स्वचालित किए।' },
  // pdftotext places neutral punctuation inside a right-to-left line (a full stop, the Arabic
  // comma) where it is drawn and splits the words' order there; the answer has none, so the
  // comparison reads the words in their order.
  arabic: { question: 'كيف تتعامل مع ضغط المواعيد النهائية؟', answer: 'أقسم العمل إلى مراحل صغيرة وأتابع التقدم يوميا' },
};
const longAnswer = Array.from({ length: 40 }, (_, i) => `Step ${i + 1} of the migration plan, checked and signed off.`);

// Bidirectional marks pdftotext puts around right-to-left runs, and spacing, do not count.
const normalized = (text) => text.replace(/[\u202a-\u202e\u200e\u200f]/g, '').replace(/\s+/g, ' ');

async function signInRest(site, user) {
  const r = await fetch(`${site.backend.url}/auth/v1/token?grant_type=password`, {
    method: 'POST',
    headers: { apikey: anonKey, 'content-type': 'application/json' },
    body: JSON.stringify(user),
  });
  if (!r.ok) throw new Error(`sign-in failed: ${await r.text()}`);
  return r.json();
}

async function saveSession(site, auth, title, turns) {
  const r = await fetch(`${site.backend.url}/rest/v1/interview_sessions`, {
    method: 'POST',
    headers: {
      apikey: anonKey,
      authorization: `Bearer ${auth.access_token}`,
      'content-type': 'application/json',
      prefer: 'return=minimal',
    },
    body: JSON.stringify({ id: randomUUID(), user_id: auth.user.id, title, status: 'completed', turns }),
  });
  if (!r.ok) throw new Error(`saving the session failed: ${r.status} ${await r.text()}`);
}

const latin1 = (text) => Buffer.from(text, 'latin1');
const docx = (xml) => Buffer.from(zipSync({ '[Content_Types].xml': strToU8('<Types/>'), 'word/document.xml': typeof xml === 'string' ? strToU8(xml) : xml }, { level: 9 }));
const pdfWithStream = (data) =>
  Buffer.concat([latin1(`%PDF-1.4\n1 0 obj\n<< /Length ${data.length} /Filter /FlateDecode >>\nstream\n`), Buffer.from(data), latin1('\nendstream\nendobj\n%%EOF\n')]);
const repeated = (unit, megabytes) => {
  const one = strToU8(unit);
  const out = new Uint8Array(megabytes * 1024 * 1024);
  for (let at = 0; at + one.length <= out.length; at += one.length) out.set(one, at);
  return out;
};
const cutShort = (bytes) => bytes.subarray(0, Math.floor(bytes.length * 0.7));

// Files that once froze the overlay or exhausted its memory, with the message each now ends in.
const unreadable = 'This document is too large or damaged to read.';
const hostile = [
  { name: 'unclosed-paragraphs.docx', bytes: () => docx('<w:document><w:body>' + '<w:p>'.repeat(60000)), message: 'Could not extract text from unclosed-paragraphs.docx. Please ensure the file is valid.' },
  { name: 'zip-bomb.docx', bytes: () => docx(repeated('<w:p><w:r><w:t>aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa</w:t></w:r></w:p>', 300)), message: unreadable },
  { name: 'stream-bomb.pdf', bytes: () => pdfWithStream(zlibSync(repeated('BT (aaaaaaaaaaaaaaaa) Tj ET\n', 200), { level: 9 })), message: unreadable },
  { name: 'unterminated-markers.pdf', bytes: () => pdfWithStream(zlibSync(strToU8('BT ('.repeat(45000)))), message: 'Could not extract text from unterminated-markers.pdf. Please ensure the file is valid.' },
  { name: 'truncated.docx', bytes: () => cutShort(docx('<w:document><w:body>' + '<w:p><w:r><w:t>Payments, queues and retries</w:t></w:r></w:p>'.repeat(3000))), message: unreadable },
];

// One minute of 16-bit PCM at 16 kHz: a tone burst every ten seconds, the utterances the
// backend stand-in counts.
function minuteOfVoiceWav() {
  const rate = 16000;
  const samples = new Int16Array(rate * 60);
  for (let i = 0; i < samples.length; i += 1) {
    const second = i / rate;
    if (second % 10 < 1.5) samples[i] = Math.round(8000 * Math.sin((2 * Math.PI * 220 * i) / rate));
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + samples.byteLength, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(samples.byteLength, 40);
  return Buffer.concat([header, Buffer.from(samples.buffer)]);
}

// Hands a file to one of the page's file inputs, as the picker does.
async function pick(app, selector, name, bytes, type = 'application/octet-stream') {
  await app.session.execute(
    `const bytes = Uint8Array.from(atob(arguments[1]), (c) => c.charCodeAt(0));
     const input = document.querySelector(arguments[0]);
     const files = new DataTransfer();
     files.items.add(new File([bytes], arguments[2], { type: arguments[3] }));
     input.files = files.files;
     input.dispatchEvent(new Event('change', { bubbles: true }));`,
    [selector, bytes.toString('base64'), name, type],
  );
}

describe('documents and transcripts in the shell', () => {
  let site;
  let app;
  let user;

  before(async () => {
    fs.mkdirSync(output, { recursive: true });
    site = await startSite();
    user = await site.createUser('documents');
    app = await startSignedIn(site, user);
    // A new account is greeted by the optional introduction and the guide; the user skips both.
    await click(app, button('Skip for now'));
    await click(app, button('Close guide'));
    await waitFor(async () => !(await app.session.execute('return !!document.querySelector("[role=dialog]")')), {
      what: 'the introduction and the guide to close',
    });
  });
  after(async () => {
    app?.stop();
    await site?.stop();
  });

  test('a saved session in five scripts and a 40-line answer exports from Session History with every text as written', async () => {
    const auth = await signInRest(site, user);
    const turns = Object.entries(scripts).map(([name, { question, answer }], i) => ({
      id: `t-${name}`,
      timestamp: `10:0${i}`,
      source: 'mic',
      transcript: question,
      interviewerText: question,
      aiAnswer: answer,
    }));
    turns.push({
      id: 't-long',
      timestamp: '10:09',
      source: 'typed',
      transcript: 'Walk me through the whole migration plan.',
      aiAnswer: longAnswer.join('\n'),
    });
    await saveSession(site, auth, 'Многоязычное интервью', turns);

    await click(app, button('Session History'));
    await waitForText(app, 'Многоязычное интервью');
    const downloads = path.join(app.dir, 'Downloads');
    // The entry's buttons sit below the overlay's fold; the user scrolls to them.
    await app.session.execute(
      `const exportButton = [...document.querySelectorAll('.history-actions button')].find((b) => b.textContent.trim() === 'Export');
       exportButton.scrollIntoView({ block: 'center' });`,
    );
    await click(app, '//*[contains(@class, "history-actions")]/button[normalize-space()="Export"]');
    const file = await waitFor(
      () => {
        const name = fs.existsSync(downloads) && fs.readdirSync(downloads).find((n) => /^halcyra-session-.*\.pdf$/.test(n));
        return name ? path.join(downloads, name) : null;
      },
      { what: 'the exported transcript in the download folder', timeoutMs: 20000 },
    );
    await waitForText(app, `Transcript saved · ${file}`);
    await screenshot(app, 'history-after-export', { folder: 'documents-in-shell' });
    fs.copyFileSync(file, path.join(output, 'multiscript-transcript.pdf'));

    const text = normalized(execFileSync('pdftotext', ['-enc', 'UTF-8', file, '-']).toString());
    for (const [name, { question, answer }] of Object.entries(scripts)) {
      assert.ok(text.includes(normalized(question)), `${name} question as written in:\n${text}`);
      assert.ok(text.includes(normalized(answer)), `${name} answer as written`);
    }
    assert.ok(text.includes('Многоязычное интервью'), 'the title');
    for (const line of longAnswer) assert.ok(text.includes(line), `"${line}" of the long answer`);

    // One page image per script's turn for a person to look at the shaping.
    const pages = execFileSync('pdfinfo', [file]).toString().match(/Pages:\s+(\d+)/)[1];
    execFileSync('pdftoppm', ['-r', '100', '-png', file, path.join(output, 'transcript-page')]);
    assert.ok(Number(pages) >= 2, 'the long answer goes on to a second page');
  });

  test('hostile documents each end with their message on the attachment while the page keeps answering', async () => {
    for (const fixture of hostile) {
      const bytes = fixture.bytes();
      await pick(app, '[data-testid="context-file-input"]', fixture.name, bytes);
      // The page answers a script at once while the file is read, and until the message shows.
      let slowest = 0;
      await waitFor(
        async () => {
          const sent = Date.now();
          const shown = await app.session.execute(
            'const p = document.querySelector("[data-testid=context-problem]"); return p ? p.textContent : null',
          );
          slowest = Math.max(slowest, Date.now() - sent);
          return shown?.includes(fixture.message) ? shown : null;
        },
        { what: `the message for ${fixture.name}`, timeoutMs: 30000, intervalMs: 100 },
      );
      assert.ok(slowest < 1000, `${fixture.name}: the page took ${slowest} ms to answer a script while reading`);
      await waitForText(app, `Could not read ${fixture.name}`);
      console.log(`${fixture.name} (${bytes.length} bytes): slowest script answer ${slowest} ms`);
    }
    await screenshot(app, 'hostile-document-message', { folder: 'documents-in-shell' });
  });

  test('a minute of recorded voice uploads as an audio tool and comes back transcribed', async () => {
    // The gear, the Answers tab, then Tools, each once the page has drawn the step before.
    await app.session.execute('document.querySelector(\'button[aria-label="Settings"]\').click()');
    await app.session.execute(
      `[...document.querySelectorAll('[role="tab"]')].find((b) => b.textContent.trim() === 'Answers').click()`,
    );
    await waitFor(
      () =>
        app.session.execute(
          `const r = [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.trim().startsWith('Tools'));
           if (!r || r.disabled) return false;
           r.click();
           return true;`,
        ),
      { what: 'the Tools row' },
    );
    await waitFor(() => app.session.execute('return !!document.querySelector("[data-testid=tools-dialog]")'), {
      what: 'the tools dialog',
    });
    await app.session.execute(
      `[...document.querySelectorAll('[data-testid="tools-dialog"] button')].find((b) => b.textContent.trim() === 'Create Tool').click()`,
    );
    await app.session.execute(
      `const select = [...document.querySelectorAll('[data-testid="tool-form"] select')][0];
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, 'audio');
       select.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    const wav = minuteOfVoiceWav();
    assert.ok(wav.length > 64 * 1024 * 20, 'far over the 64 KiB a keep-alive request may carry');
    await pick(app, '[data-testid="tool-upload-input"]', 'standup.wav', wav, 'audio/wav');
    await waitForText(app, 'Audio transcribed successfully!', 30000);
    const content = await app.session.execute(
      'return [...document.querySelectorAll("[data-testid=tool-form] textarea")].map((t) => t.value).join("\\n")',
    );
    assert.ok(content.trim().length > 0, 'the transcript is in the tool');
    await screenshot(app, 'audio-tool-transcribed', { folder: 'documents-in-shell' });
  });
});
