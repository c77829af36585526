// The web build's start-up failures that its platform decides: each says its own line and reason
// on the program's standard streams and ends with status 1, with nothing thrown on the page.
import { wait_on_page, with_piece } from './engine.mjs';

const garbage = { status: 200, body: Buffer.from('no module here '.repeat(64)) };
const cases = [
  // libopenmpt's loaders throw on a file that is no module, and catch at their C interface.
  { name: 'a tune that is no module', query: '', path: '/zib.xm', answer: garbage,
    line: 'Egad! No zibtune loadage!', reason: /^zib: zib\.xm in \/: damaged/ },
  { name: 'no data file', query: '', path: '/zibdata.dat', answer: { status: 404 },
    line: 'Egad! No zibdata loadage!', reason: /^zib: zibdata\.dat in \/: missing/ },
  { name: 'no audio output', query: '?audio=none',
    line: 'Egad! No sound worky!', reason: /^zib: the sound driver found an output but could not start on it: The page has no running audio output/ },
];

const failed = [];
for (const test of cases) {
  const override = (pathname) => (pathname === test.path ? test.answer : null);
  try {
    await with_piece(test.query, async (page, browser, loading) => {
      await loading;
      await wait_on_page(page, () => window.zib_run.status !== null, 30000, 'the exit');
      const run = await page.evaluate(() => ({ lines: window.zib_run.lines, status: window.zib_run.status }));
      if (run.status !== 1 || run.lines.length !== 2 || run.lines[0] !== test.line ||
          !test.reason.test(run.lines[1]))
        throw new Error(`status ${run.status}, lines ${JSON.stringify(run.lines)}`);
    }, override);
    console.log(`${test.name}: ${test.line}`);
  } catch (error) {
    failed.push(`${test.name}: ${error.message}`);
  }
}
if (failed.length)
  throw new Error(failed.join('\n'));
