// Runs the client's HTML cleaning and HTML-to-text (through ondrel-mailtool,
// and in process through bench_mail_html when it is built) and the npm
// packages a developer would otherwise reach for, on the same inputs, and
// prints throughputs and ratios. Started by compare-html.sh, which installs the
// packages into a scratch folder.
//
//   node compare-html.mjs --build BUILD_DIR --scratch SCRATCH_DIR [--seconds N]

import { spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => (arg.startsWith('--') ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []),
);
const build = path.resolve(args.build ?? 'build');
const scratch = path.resolve(args.scratch ?? 'compare-html');
const seconds = Number(args.seconds ?? 3);
const require = createRequire(path.join(scratch, 'package.json'));

// ---- Inputs -------------------------------------------------------------------

// The demo service's HTML messages: start it with fresh demo data, sign in,
// read every message of the unified inbox.
async function demoMessages() {
  const password = randomBytes(12).toString('hex');
  const service = spawn(path.join(build, 'ondrel_service'), ['--port', '0', '--seed', 'demo', '--no-new-mail'], {
    env: { ...process.env, ONDREL_DEMO_PASSWORD: password },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  try {
    const base = await new Promise((resolve, reject) => {
      const lines = readline.createInterface({ input: service.stdout });
      lines.on('line', (line) => {
        const match = /^Listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(line);
        if (match) resolve(match[1]);
      });
      service.on('exit', (code) => reject(new Error(`ondrel_service ended (${code}) before listening`)));
    });
    const call = async (method, route, token, body) => {
      const response = await fetch(base + route, {
        method,
        headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
        body: body ? JSON.stringify(body) : undefined,
      });
      if (!response.ok) throw new Error(`${method} ${route}: ${response.status} ${await response.text()}`);
      return response.json();
    };
    const { token } = await call('POST', '/v1/auth/login-password', null, { email: 'demo@ondrel.test', password });
    const ids = [];
    for (let cursor = null; ; ) {
      const query = new URLSearchParams({ limit: '100', ...(cursor ? { cursor } : {}) });
      const page = await call('GET', `/v1/dashboard/mail/inbox?${query}`, token);
      ids.push(...page.data.map((row) => row.id));
      cursor = page.next_cursor;
      if (!cursor) break;
    }
    const bodies = [];
    for (const id of ids) {
      const message = await call('GET', `/v1/dashboard/mail/messages/${encodeURIComponent(id)}`, token);
      if ((message.body_html ?? '').trim()) bodies.push(message.body_html);
    }
    return bodies;
  } finally {
    service.kill();
  }
}

// A newsletter as mailing tools write them (the same shape as the one
// bench_mail_html generates): a style sheet, layout tables with inline styles,
// tracked links, images with srcset, conditional comments, event handlers.
function newsletter(targetBytes, seed) {
  let state = seed >>> 0;
  const next = (n) => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state % n;
  };
  const words = ['offer', 'weekly', 'update', 'members', 'new', 'collection', 'free', 'shipping', 'today', 'read',
    'more', 'story', 'Ünïcode', 'café', 'скидка', '&amp;', '&nbsp;', '2024'];
  const sentence = (count) => Array.from({ length: count }, () => words[next(words.length)]).join(' ');
  let html = '<!DOCTYPE html><html><head><meta charset="utf-8"><title>Weekly news</title><style>body{margin:0;'
    + 'padding:0}table{border-collapse:collapse}.btn{background:#405bdd;color:#fff;padding:12px 20px;border-radius:'
    + '6px;text-decoration:none}@media (max-width:600px){.col{display:block!important;width:100%!important}}</style>'
    + '</head><body style="margin:0;background:#f4f4f7"><center><table width="600" cellpadding="0" cellspacing="0" '
    + 'role="presentation" style="width:600px">';
  for (let item = 1; Buffer.byteLength(html) < targetBytes; item++) {
    const id = next(1000000);
    html += '<tr><td class="col" style="padding:16px 24px;font-family:Helvetica,Arial,sans-serif;font-size:15px;'
      + 'line-height:1.5;color:#333"><!--[if mso]><table><tr><td width="560"><![endif]--><h2 style="margin:0 0 8px;'
      + `font-size:20px">${sentence(5)}</h2><a href="https://news.example.com/r/${id}?utm_source=newsletter&amp;`
      + `utm_medium=email&amp;utm_campaign=weekly"><img src="https://cdn.example.com/img/${id}.jpg" srcset="//cdn.`
      + `example.com/img/${id}@2x.jpg 2x" width="552" alt="${sentence(3)}" style="display:block;width:100%;height:`
      + `auto;border:0"></a><p style="margin:8px 0">${sentence(40)} <b>${sentence(3)}</b> ${sentence(20)}</p><p>`
      + `<a class="btn" href="https://news.example.com/item/${item}" onclick="track(${item})">${sentence(2)} →</a>`
      + '</p><!--[if mso]></td></tr></table><![endif]--></td></tr>\n';
  }
  return html + '<tr><td style="font-size:12px;color:#888"><a href="https://news.example.com/unsubscribe">'
    + 'Unsubscribe</a> · <a href="mailto:news@example.com">Contact</a><img src="https://t.example.com/o.gif" '
    + 'width="1" height="1" alt=""></td></tr></table></center></body></html>';
}

function writeSet(name, documents) {
  const folder = path.join(scratch, 'inputs', name);
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  documents.forEach((html, i) => fs.writeFileSync(path.join(folder, `${String(i).padStart(5, '0')}.html`), html));
  return { name, folder, documents, bytes: documents.reduce((sum, html) => sum + Buffer.byteLength(html), 0) };
}

// ---- Timing -------------------------------------------------------------------

// MB/s of a function over all documents, repeated for at least `seconds`.
function throughput(set, fn) {
  for (const html of set.documents) fn(html); // warm up
  let passes = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  do {
    for (const html of set.documents) fn(html);
    passes++;
    elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  } while (elapsed < seconds);
  return (set.bytes * passes) / elapsed / 1e6;
}

// MB/s through `ondrel-mailtool --jsonl`, end to end (JSON reading and writing
// included), less the tool's start-up time.
function mailtoolThroughput(set, fn, argument) {
  const tool = path.join(build, 'ondrel-mailtool');
  const once = set.documents.map((html) => JSON.stringify({ fn, [argument]: html })).join('\n') + '\n';
  const run = (input) => {
    const start = process.hrtime.bigint();
    const result = spawnSync(tool, ['--jsonl'], { input, maxBuffer: 1 << 30 });
    const time = Number(process.hrtime.bigint() - start) / 1e9;
    if (result.status !== 0) throw new Error(`ondrel-mailtool failed: ${result.stderr}`);
    return { time, output: result.stdout.toString() };
  };
  const startup = Math.min(run('').time, run('').time, run('').time);
  // Enough repetitions for about `seconds` of work at 20 MB/s.
  const repeats = Math.max(1, Math.ceil((seconds * 20e6) / set.bytes));
  const { time, output } = run(once.repeat(repeats));
  const answers = output.split('\n').filter(Boolean);
  if (answers.length !== set.documents.length * repeats || answers.some((line) => !line.startsWith('{"result"')))
    throw new Error(`ondrel-mailtool answered ${answers.length} lines for ${set.documents.length * repeats} calls`);
  return (set.bytes * repeats) / Math.max(time - startup, 1e-6) / 1e6;
}

// MB/s of the in-process benchmark on the set, when bench_mail_html is built.
function inProcessThroughput(set) {
  const bench = path.join(build, 'bench', 'bench_mail_html');
  const binary = fs.existsSync(bench) ? bench : path.join(build, 'bench_mail_html');
  if (!fs.existsSync(binary)) return {};
  const result = spawnSync(binary, ['--benchmark_format=json', '--benchmark_filter=/inputs$',
    `--benchmark_min_time=${seconds}`], { env: { ...process.env, ONDREL_BENCH_HTML_DIR: set.folder },
    maxBuffer: 1 << 26 });
  if (result.status !== 0) return {};
  const figures = {};
  for (const run of JSON.parse(result.stdout.toString()).benchmarks)
    figures[run.name.split('/')[0]] = run.bytes_per_second / 1e6;
  return figures;
}

// ---- Peers --------------------------------------------------------------------

const { JSDOM } = require('jsdom');
const createDOMPurify = require('dompurify');
const sanitizeHtml = require('sanitize-html');
const { convert } = require('html-to-text');

const purify = createDOMPurify(new JSDOM('').window);
// sanitize-html keeps what mail needs, like the client: layout, images, styles.
const sanitizeOptions = {
  allowedTags: [...sanitizeHtml.defaults.allowedTags, 'img', 'center', 'font', 'title'],
  allowedAttributes: {
    '*': ['style', 'class', 'width', 'height', 'align', 'valign', 'bgcolor', 'background', 'border', 'cellpadding',
      'cellspacing', 'role', 'alt', 'title', 'dir', 'lang', 'color', 'face', 'size'],
    a: ['href', 'name', 'target'],
    img: ['src', 'srcset'],
  },
  allowedSchemes: ['http', 'https', 'mailto', 'tel', 'cid', 'data'],
};

const format = (n) => (n === undefined ? '-' : n >= 100 ? n.toFixed(0) : n.toFixed(1));

const sets = [];
process.stderr.write('reading the demo service\'s messages...\n');
sets.push(writeSet('demo_messages', await demoMessages()));
sets.push(writeSet('newsletter_100k', [newsletter(100 * 1024, 7)]));
sets.push(writeSet('newsletter_1m', [newsletter(1024 * 1024, 11)]));

const rows = [];
for (const set of sets) {
  process.stderr.write(`measuring ${set.name} (${set.documents.length} documents, ${(set.bytes / 1e6).toFixed(2)} MB)...\n`);
  const inProcess = inProcessThroughput(set);
  rows.push({
    set: set.name,
    documents: set.documents.length,
    megabytes: set.bytes / 1e6,
    prepareTool: mailtoolThroughput(set, 'prepareMailHtml', 'html'),
    prepareInProcess: inProcess.prepareMailHtml,
    dompurify: throughput(set, (html) => purify.sanitize(html)),
    sanitizeHtml: throughput(set, (html) => sanitizeHtml(html, sanitizeOptions)),
    stripTool: mailtoolThroughput(set, 'stripHtmlToText', 'html'),
    stripInProcess: inProcess.stripHtmlToText,
    htmlToText: throughput(set, (html) => convert(html, { wordwrap: false })),
  });
}

console.log(`\nThroughput in MB/s of HTML (UTF-8), ${process.version}, at least ${seconds} s each; `
  + '"tool" = ondrel-mailtool --jsonl end to end, "in-process" = bench_mail_html.\n');
console.log('cleaning           docs     MB   tool  in-process  DOMPurify+jsdom  sanitize-html  tool/DOMPurify  tool/sanitize-html');
for (const r of rows)
  console.log(`${r.set.padEnd(17)} ${String(r.documents).padStart(5)} ${r.megabytes.toFixed(2).padStart(6)} `
    + `${format(r.prepareTool).padStart(6)} ${format(r.prepareInProcess).padStart(11)} ${format(r.dompurify).padStart(16)} `
    + `${format(r.sanitizeHtml).padStart(14)} ${(r.prepareTool / r.dompurify).toFixed(1).padStart(14)}x `
    + `${(r.prepareTool / r.sanitizeHtml).toFixed(1).padStart(17)}x`);
console.log('\nhtml to text       docs     MB   tool  in-process  html-to-text  tool/html-to-text');
for (const r of rows)
  console.log(`${r.set.padEnd(17)} ${String(r.documents).padStart(5)} ${r.megabytes.toFixed(2).padStart(6)} `
    + `${format(r.stripTool).padStart(6)} ${format(r.stripInProcess).padStart(11)} ${format(r.htmlToText).padStart(13)} `
    + `${(r.stripTool / r.htmlToText).toFixed(1).padStart(17)}x`);

const best = (r, a, b) => Math.max(r[a] ?? 0, r[b] ?? 0);
console.log('\ngoals (the better of tool and in-process):');
for (const r of rows) {
  const prepare = best(r, 'prepareTool', 'prepareInProcess');
  const strip = best(r, 'stripTool', 'stripInProcess');
  console.log(`  ${r.set}: prepareMailHtml ${format(prepare)} MB/s (>= 20: ${prepare >= 20 ? 'met' : 'MISSED'}), `
    + `${(prepare / r.dompurify).toFixed(1)}x DOMPurify+jsdom (>= 5: ${prepare / r.dompurify >= 5 ? 'met' : 'MISSED'}); `
    + `stripHtmlToText ${format(strip)} MB/s (>= 100: ${strip >= 100 ? 'met' : 'MISSED'})`);
}
