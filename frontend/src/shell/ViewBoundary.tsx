// Catches a view whose files could not be fetched (or that failed while
// drawing): the view's place says the back end is not answering, with a way
// to try again, and the sidebar stays usable.
import { Component, type ReactNode } from 'react';
import { NOT_ANSWERING } from '../api/errors';
import { LoadFailure } from '../common/viewLoad';
import { reloadFailedViews } from './viewTable';

interface Props {
  children: ReactNode;
}

export class ViewBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error('A view could not be shown:', error);
  }

  retry = () => {
    reloadFailedViews();
    this.setState({ failed: false });
  };

  render() {
    if (!this.state.failed) return this.props.children;
    return <LoadFailure message={NOT_ANSWERING} onRetry={this.retry} />;
  }
}
