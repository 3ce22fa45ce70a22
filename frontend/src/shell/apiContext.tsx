// The command client the shell and views use. Tests wrap the page in
// `ApiProvider` with a fake client; the page itself uses the real one.
import { createContext, useContext, type ReactNode } from 'react';
import { api, type Api } from '../api/client';

const ApiContext = createContext<Api>(api);

export function ApiProvider({ client, children }: { client: Api; children: ReactNode }) {
  return <ApiContext.Provider value={client}>{children}</ApiContext.Provider>;
}

export function useApi(): Api {
  return useContext(ApiContext);
}
