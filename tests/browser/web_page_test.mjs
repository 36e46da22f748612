// SPDX-License-Identifier: MIT
// The web page in a real browser: every scenario of web_page_fixture opened
// in headless Chromium at a desktop's size and a phone's, in the light and
// the dark scheme, and checked as a reader would see it.
//
//   node web_page_test.mjs FIXTURE OUTPUT_DIR [CHROMIUM]
//
// The pages and a screenshot of each view are left in OUTPUT_DIR. Chromium
// is the one given, else TALLIDEX_CHROMIUM, else `chromium` on PATH.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const [fixture, outputArg, chromiumArg] = process.argv.slice(2);
if (!fixture || !outputArg) {
  console.error('usage: node web_page_test.mjs FIXTURE OUTPUT_DIR [CHROMIUM]');
  process.exit(2);
}
const outputDir = resolve(outputArg);
mkdirSync(outputDir, { recursive: true });

function findChromium() {
  const named = chromiumArg || process.env.TALLIDEX_CHROMIUM;
  if (named) return named;
  return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], {
    encoding: 'utf8',
  }).trim();
}

const views = [
  { name: 'desktop', width: 1280, height: 800 },
  { name: 'phone', width: 390, height: 844 },
];
const schemes = ['light', 'dark'];

const failures = [];
function check(condition, where, message) {
  if (!condition) failures.push(`${where}: ${message}`);
}

const grouped = (text) => BigInt(text).toLocaleString('en-US');
const sum = (areas, key) => areas.reduce((s, a) => s + BigInt(a[key]), 0n).toString();

// What the page shows, read in the page itself.
function readPage() {
  const text = (e) => (e ? e.textContent : null);
  const box = (e) => {
    const r = e.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width };
  };
  const visible = (e) => getComputedStyle(e).display !== 'none';
  const table = document.querySelector('table.areas');
  const rows = [...table.querySelectorAll('tbody tr')].map((tr) => ({
    number: text(tr.querySelector('td.dir')),
    name: text(tr.querySelector('th.area')),
    figures: [...tr.querySelectorAll('td.fig')].map(text),
  }));
  const totals = [...table.querySelectorAll('tfoot td.fig')].map(text);
  const area = document.querySelector('svg.bars svg.bar-area');
  // The bars' own viewport: where its x and width put it in the chart (its
  // box would be only as wide as its longest bar).
  const viewport = (svg) => {
    const outer = svg.ownerSVGElement.getBoundingClientRect();
    const left = outer.left + svg.x.baseVal.value;
    return { left, width: svg.width.baseVal.value, right: left + svg.width.baseVal.value };
  };
  const bars = area
    ? {
        area: viewport(area),
        old: [...area.querySelectorAll('rect.old')].map(box),
        fresh: [...area.querySelectorAll('rect.new')].map(box),
        labels: [...document.querySelectorAll('svg.bars > text')].map(box),
      }
    : null;
  const images = [...document.querySelectorAll('[role="img"]')].map((e) => {
    const parts = (e.getAttribute('aria-labelledby') || '').split(/\s+/).filter(Boolean);
    return parts.map((id) => text(document.getElementById(id)) || '');
  });
  const trends = [...document.querySelectorAll('svg.trend-chart')].map((svg) => ({
    box: box(svg),
    dates: [...svg.querySelectorAll('text.date')].filter(visible).map((t) => ({
      ...box(t),
      text: t.textContent,
    })),
    points: svg.querySelector('polyline').getAttribute('points').trim().split(/\s+/).length,
  }));
  const withHandlers = [...document.querySelectorAll('*')].filter((e) =>
    [...e.attributes].some((a) => a.name.startsWith('on')),
  ).length;
  return {
    title: document.title,
    heading: text(document.querySelector('h1')),
    header: text(document.querySelector('header')),
    caption: text(table.querySelector('caption')),
    headerCells: table.querySelectorAll('thead th').length,
    rows,
    totals,
    bars,
    images,
    trends,
    scripts: document.scripts.length,
    withHandlers,
    background: getComputedStyle(document.body).backgroundColor,
    scrollWidth: Math.max(document.documentElement.scrollWidth, document.body.scrollWidth),
    innerWidth: window.innerWidth,
  };
}

function luminance(rgb) {
  const [r, g, b] = rgb.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number);
  return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
}

function checkView(where, expected, seen, view, scheme) {
  check(seen.scripts === 0 && seen.withHandlers === 0, where, 'the page holds script');
  const title = expected.bbsName ? `File area Totals for ${expected.bbsName}` : 'File area Totals';
  check(seen.title === title, where, `title is ${JSON.stringify(seen.title)}`);
  check(seen.heading === title, where,
    `heading is ${JSON.stringify(seen.heading)}`);
  check(seen.header.includes(`Sysop ${expected.sysopName}`), where, 'the SysOp is not shown');
  check(seen.caption && seen.caption.length > 0 && seen.headerCells === 11, where,
    'the table lacks its caption or header cells');

  // Every figure, in full, in its row and column.
  check(seen.rows.length === expected.areas.length, where,
    `${seen.rows.length} rows for ${expected.areas.length} areas`);
  const keys = ['previousFiles', 'previousBytes', 'newFiles', 'newBytes', 'files', 'bytes'];
  expected.areas.forEach((a, i) => {
    const row = seen.rows[i];
    if (!row) return;
    check(row.number === String(a.number), where, `row ${i + 1} is numbered ${row.number}`);
    const name = a.listName + (a.description ?? '');
    check(row.name === name, where, `row ${i + 1} names ${JSON.stringify(row.name)}, not ${JSON.stringify(name)}`);
    keys.forEach((k, j) => check(row.figures[j] === grouped(a[k]), where,
      `area ${a.number} ${k}: ${row.figures[j]}, not ${grouped(a[k])}`));
  });
  const totals = [
    sum(expected.areas, 'previousFiles'), sum(expected.areas, 'previousBytes'),
    sum(expected.areas, 'newFiles'), sum(expected.areas, 'newBytes'),
    expected.totalFiles, expected.totalBytes,
  ].map(grouped);
  check(JSON.stringify(seen.totals) === JSON.stringify(totals), where,
    `totals ${seen.totals.join(' ')}, not ${totals.join(' ')}`);

  // Each bar as long as its bytes, to a pixel; its new part likewise.
  if (expected.areas.length > 0) {
    const b = seen.bars;
    check(b && b.old.length === expected.areas.length && b.fresh.length === expected.areas.length,
      where, 'a bar for each area');
    const most = expected.areas.reduce((m, a) => Math.max(m, Number(a.bytes)), 0);
    expected.areas.forEach((a, i) => {
      if (!b || !b.old[i]) return;
      const want = most > 0 ? (Number(a.bytes) / most) * b.area.width : 0;
      const wantNew = most > 0 ? (Number(a.newBytes) / most) * b.area.width : 0;
      const got = b.old[i].width + b.fresh[i].width;
      check(Math.abs(got - want) <= 1, where, `bar of area ${a.number}: ${got} px, not ${want}`);
      check(Math.abs(b.fresh[i].width - wantNew) <= 1, where,
        `new part of area ${a.number}: ${b.fresh[i].width} px, not ${wantNew}`);
      check(Math.abs(b.fresh[i].left - b.old[i].right) <= 0.5, where,
        `new part of area ${a.number} does not follow the old`);
      check(b.labels[i].right <= b.area.left, where, `label of area ${a.number} runs into its bar`);
      check(b.old[i].left >= b.area.left - 0.5 && b.fresh[i].right <= b.area.right + 0.5, where,
        `bar of area ${a.number} outside the chart`);
    });
  }

  // Every chart an image with a title and a text alternative.
  check(seen.images.length === (expected.areas.length > 0 ? 1 : 0) + (expected.historyRuns > 0 ? 2 : 0),
    where, `${seen.images.length} charts`);
  seen.images.forEach((parts, i) => check(parts.length === 2 && parts.every((p) => p.length > 0),
    where, `chart ${i + 1} lacks its title or its description`));
  if (expected.areas.length > 0 && seen.images[0]) {
    expected.areas.forEach((a) => check(seen.images[0][1].includes(`${grouped(a.bytes)} byte`), where,
      `the bar chart's description lacks the bytes of area ${a.number}`));
  }

  // The history: a line over the runs shown, dates under it that do not
  // collide and stay within the chart.
  if (expected.historyRuns > 0) {
    const shown = Math.min(expected.historyRuns, 365);
    check(seen.trends.length === 2, where, `${seen.trends.length} history charts`);
    for (const t of seen.trends) {
      check(t.points === (shown === 1 ? 2 : shown), where, `a line of ${t.points} points`);
      check(t.dates.length >= Math.min(shown, 2), where, `${t.dates.length} dates on the axis`);
      t.dates.forEach((d, i) => {
        check(d.left >= t.box.left - 0.5 && d.right <= t.box.right + 0.5, where,
          `date ${d.text} outside its chart`);
        if (i > 0) check(t.dates[i - 1].right + 4 <= d.left, where,
          `dates ${t.dates[i - 1].text} and ${d.text} collide`);
      });
    }
  } else {
    check(seen.trends.length === 0, where, 'history charts without a history');
  }

  check(seen.scrollWidth <= seen.innerWidth, where,
    `${seen.scrollWidth} px wide in a ${seen.innerWidth} px window`);
  const light = luminance(seen.background);
  check(scheme === 'dark' ? light < 0.25 : light > 0.9, where,
    `background ${seen.background} in the ${scheme} scheme`);
}

const scenarios = execFileSync(fixture, ['--list'], { encoding: 'utf8' }).trim().split('\n');
const profile = mkdtempSync(join(tmpdir(), 'tallidex-chromium-'));
const args = [
  '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];
// Chromium's sandbox will not start as root (as in CI); users never need this.
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({
  executablePath: findChromium(),
  headless: true,
  userDataDir: profile,
  args,
});
try {
  for (const scenario of scenarios) {
    const html = execFileSync(fixture, [scenario], { maxBuffer: 64 << 20 });
    const expected = JSON.parse(execFileSync(fixture, [scenario, '--figures'], { encoding: 'utf8' }));
    const file = join(outputDir, `web-page-${scenario}.html`);
    writeFileSync(file, html);
    const url = pathToFileURL(file).href;
    for (const view of views) {
      for (const scheme of schemes) {
        const where = `${scenario} ${view.width}x${view.height} ${scheme}`;
        const page = await browser.newPage();
        const errors = [];
        const requests = [];
        page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
        page.on('pageerror', (e) => errors.push(String(e)));
        page.on('dialog', async (d) => { errors.push(`dialog: ${d.message()}`); await d.dismiss(); });
        await page.setRequestInterception(true);
        page.on('request', (r) => {
          if (r.url() === url) return r.continue();
          requests.push(r.url());
          return r.abort();
        });
        await page.setViewport({ width: view.width, height: view.height });
        await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
        await page.goto(url, { waitUntil: 'load' });
        const seen = await page.evaluate(readPage);
        checkView(where, expected, seen, view, scheme);
        check(errors.length === 0, where, `console errors: ${errors.join(' | ')}`);
        check(requests.length === 0, where, `requests: ${requests.join(' ')}`);
        await page.screenshot({
          path: join(outputDir, `web-page-${scenario}-${view.name}-${scheme}.png`),
          fullPage: true,
        });
        await page.close();
      }
    }
  }
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}

if (failures.length > 0) {
  for (const f of failures) console.error(f);
  console.error(`${failures.length} failed checks`);
  process.exit(1);
}
console.log(`${scenarios.length} scenarios, ${views.length * schemes.length} views each: all checks hold`);
