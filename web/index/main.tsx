import "@/styles/app.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <main className="flex flex-1 items-center justify-center">Quorvel</main>
  </StrictMode>,
);
