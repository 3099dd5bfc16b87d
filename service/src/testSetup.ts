// Every server a service test builds reads its answers as the pages would; an answer its record
// does not allow fails the test that met it.
import { afterEach, expect } from 'vitest';
import { checkEveryServer } from './answerCheck';

const faults: string[] = [];
checkEveryServer((fault) => faults.push(fault));

afterEach(() => {
  expect(faults.splice(0), 'answers the pages could not read').toEqual([]);
});
