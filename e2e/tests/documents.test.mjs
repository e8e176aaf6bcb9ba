// Documents and transcripts in the real shell: a saved session in five scripts and a long
// answer exported from Session History and read back with poppler.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';

import { waitFor } from '../lib/app.mjs';
import { root } from '../lib/live_audio.mjs';
import { button, click, screenshot, startSignedIn, startSite, waitForText } from '../lib/signed_in.mjs';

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
});
