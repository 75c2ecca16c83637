/// <reference types="vite/client" />

// Set by vite.config.ts from the build's environment.
declare const __OVRIN_ACCOUNT_WEBSITE__: string;
declare const __OVRIN_DOCS_WEBSITE__: string;
