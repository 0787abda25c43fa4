// Shared test set-up: a clean DOM and local storage for every test.
import { afterEach, beforeEach } from 'vitest';
import { cleanup } from '@testing-library/react';

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
});

afterEach(() => {
  cleanup();
  delete (window as { webkit?: unknown }).webkit;
});
