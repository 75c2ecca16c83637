import preact from "@preact/preset-vite";
import { defineConfig } from "vitest/config";

// Addresses the C++ build passes in; the defaults suit local development.
const accountWebsite = process.env.OVRIN_ACCOUNT_WEBSITE || "http://127.0.0.1:8787";
const docsWebsite = process.env.OVRIN_DOCS_WEBSITE || "https://ovrin.app";

// `npm run dev` forwards the service calls to a running `ovrin -headless`
// (its address without the fragment, e.g. http://127.0.0.1:40123).
const devService = process.env.OVRIN_DEV_SERVICE;

export default defineConfig({
  plugins: [preact()],
  define: {
    __OVRIN_ACCOUNT_WEBSITE__: JSON.stringify(accountWebsite),
    __OVRIN_DOCS_WEBSITE__: JSON.stringify(docsWebsite),
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // Every asset a file of its own: the page needs no data: URLs, so the
    // server's content security policy can stay strict.
    assetsInlineLimit: 0,
  },
  server: devService
    ? {
        proxy: {
          "/api": {
            target: devService,
            changeOrigin: true,
            // The service refuses foreign origins; the dev server's is one.
            configure: (proxy) => proxy.on("proxyReq", (request) => request.removeHeader("origin")),
          },
        },
      }
    : undefined,
  test: {
    environment: "node",
    // For the files that render, which ask for happy-dom themselves.
    environmentOptions: { happyDOM: { url: "http://127.0.0.1:4173/" } },
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/testing/setup.ts"],
  },
});
