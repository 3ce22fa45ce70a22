import { afterEach, describe, expect, it } from 'vitest';
import { start } from './early';

const FILES = ['./assets/a-1.woff2', './assets/b-2.woff2'];

afterEach(() => {
  delete window.__merivaneEarly;
  delete (window as { merivane?: unknown }).merivane;
  document.head.querySelectorAll('link').forEach((l) => l.remove());
});

const preloads = () =>
  [...document.head.querySelectorAll<HTMLLinkElement>('link[rel="preload"]')].map((l) => ({
    href: l.getAttribute('href'),
    as: l.getAttribute('as'),
    crossOrigin: l.crossOrigin,
  }));

describe('the early script', () => {
  it.each([
    ['the window', true, FILES.map((href) => ({ href, as: 'font', crossOrigin: 'anonymous' }))],
    ['a browser', undefined, []],
  ])('in %s, asks for the first faces only where they come from memory', (_, embedded, expected) => {
    const sent: string[] = [];
    Object.defineProperty(window, 'merivane', {
      value: { invoke: (name: string) => (sent.push(name), new Promise(() => undefined)), embedded },
      configurable: true,
    });
    start(FILES);
    expect(sent).toEqual(['startup_state']);
    expect(preloads()).toEqual(expected);
  });
});
